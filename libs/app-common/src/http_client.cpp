// The shared HTTP client over libcurl: one share handle keeps connections, DNS answers and TLS
// sessions across requests and threads; each request runs on an easy handle of its own.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstring>
#include <mutex>

#include "norva/common/webdav.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::common {
namespace {

// Large bodies arrive in fewer, larger pieces.
constexpr long kReceiveBufferBytes = 512L * 1024;

// Together these make the process-wide libcurl setup run once; the stored result lets later builds
// report the same failure instead of trying again.
std::once_flag global_init;
CURLcode global_init_result = CURLE_OK;

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};

std::optional<UrlParts> parse_url(std::string_view url) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  std::optional<UrlParts> parts;
  if (curl_url_set(handle, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    auto get = [&](CURLUPart part, unsigned flags) {
      char* text = nullptr;
      std::string value;
      if (curl_url_get(handle, part, &text, flags) == CURLUE_OK && text != nullptr) value = text;
      // The text belongs to libcurl and must be released with curl_free, which accepts null when
      // the part was absent.
      curl_free(text);
      return value;
    };
    parts = UrlParts{platform::ascii::lowered(get(CURLUPART_SCHEME, 0)),
                     platform::ascii::lowered(get(CURLUPART_HOST, 0)),
                     get(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  }
  curl_url_cleanup(handle);
  return parts;
}

// A Location resolved against the URL that answered with it.
std::optional<std::string> resolve_location(std::string_view base, std::string_view location) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  std::optional<std::string> resolved;
  if (curl_url_set(handle, CURLUPART_URL, std::string(base).c_str(), 0) == CURLUE_OK &&
      curl_url_set(handle, CURLUPART_URL, std::string(location).c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) resolved = text;
    curl_free(text);
  }
  curl_url_cleanup(handle);
  return resolved;
}

bool holds_line_break(std::string_view text) {
  // The explicit length 3 is needed to include the NUL; without it the view would end before it.
  // NUL counts as a break because header lines are handed to libcurl as C strings, which would be
  // cut there.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// State of one hop, shared by the libcurl callbacks through their user pointer. The callbacks can
// only abort with a code, so they leave the reason in too_large or refused_peer for perform to
// turn into an error.
struct Transfer {
  HttpReply reply;
  std::size_t max_bytes = 0;
  bool too_large = false;
  bool carries_credentials = false;
  bool refused_peer = false;
  std::string refused_ip;
};

// Runs once for each header line. It has to return the full byte count even for lines it ignores,
// since libcurl treats any other number as a failure and ends the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response head (after 100 Continue or a proxy's): only the last one counts.
    transfer.reply.headers.clear();
    return line.size();
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::size_t colon = line.find(':');
  // Drops the blank line that ends the head and lines without a name.
  if (colon == std::string_view::npos || colon == 0) return size * count;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  transfer.reply.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return size * count;
}

// Collects the body and enforces the limit on the bytes that really arrive. With max_bytes 100 and
// 90 bytes held, a piece of 10 fits and a piece of 11 stops the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  std::string& body = transfer.reply.body;
  if (body.size() + bytes > transfer.max_bytes) {
    transfer.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // The announced length is only a hint for the reservation: one that doesn't parse or exceeds the
  // limit is ignored, so a false header can't cause a huge allocation. The headers are complete by
  // the time the first body bytes arrive.
  if (body.empty()) {
    // One allocation for a body whose length is announced, within the limit.
    if (auto length = header_text(transfer.reply.headers, "content-length")) {
      std::uint64_t announced = 0;
      if (std::from_chars(length->data(), length->data() + length->size(), announced).ec ==
              std::errc{} &&
          announced <= transfer.max_bytes) {
        body.reserve(static_cast<std::size_t>(announced));
      }
    }
  }
  body.append(data, bytes);
  return bytes;
}

// Called once connected, before the request goes out: credentials over plain http go only to a
// local-network peer.
int on_connected(void* user, char* primary_ip, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.carries_credentials || is_local_network_address(primary_ip)) {
    return CURL_PREREQFUNC_OK;
  }
  // The abort surfaces from libcurl as a general callback error, so the flag and the address are
  // kept to tell this case apart.
  transfer.refused_peer = true;
  transfer.refused_ip = primary_ip;
  return CURL_PREREQFUNC_ABORT;
}

bool is_cancelled(const HttpRequest& request) {
  return request.cancelled != nullptr && request.cancelled->load();
}

ConnectorError cancelled_error(const HttpRequest& request) {
  return {ConnectorErrorKind::cancelled, std::nullopt, fmt::format("{} cancelled", request.method)};
}

// libcurl asks about once a second even while nothing moves, so a cancel takes effect soon.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result makes curl_easy_perform stop with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

}  // namespace

// Owns the share handle and the mutexes that libcurl locks through it. libcurl holds a raw pointer
// to this object, so its address must stay the same as long as the share lives.
struct HttpClient::Impl {
  HttpClientOptions options;
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by the curl_lock_data value libcurl passes in.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  ~Impl() {
    // The body of a destructor runs before the members are destroyed, so the mutexes still exist
    // if the cleanup calls back into lock and unlock. No easy handle may still use the share at
    // this point.
    if (share != nullptr) curl_share_cleanup(share);
  }

  // The requested access mode is ignored: shared and exclusive access both take the mutex
  // exclusively.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[data].unlock();
  }

  // One hop: the request as given to `url`, no redirect followed.
  Connected<HttpReply> perform(const HttpRequest& request, const std::string& url) const {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
      return std::unexpected(network_error({"the HTTP client could not start a request", {}}));
    }
    Transfer transfer;
    transfer.max_bytes = request.max_reply_bytes;
    // The peer check concerns plain http only; over https the credentials travel encrypted and
    // on_connected lets the connection through.
    transfer.carries_credentials = request.carries_credentials && url.starts_with("http://");
    transfer.reply.url = url;
    // libcurl writes into this buffer during the transfer, so it has to outlive the easy handle,
    // which is cleaned up further down in this function.
    char error_text[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const HttpHeader& header : request.headers) {
      // "Name;" is how the client sends a header with an empty value ("Name:" would drop it).
      const std::string line =
          header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      // The list keeps its own copy of the line, so the local string may go away.
      headers = curl_slist_append(headers, line.c_str());
    }
    // No "100-continue" round trip before a body.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Without this libcurl would also accept the other schemes it was built with, such as file or
    // ftp.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which would be process-wide and unfit for
    // requests on several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // send follows redirects itself so that each target passes the origin policy first; automatic
    // following would skip that.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl copies string options, so the temporary may die at the end of the statement. The
    // body below is the exception.
    curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    if (!options.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file.c_str());
    if (request.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // CURLOPT_POSTFIELDS keeps only the pointer, so request.body must stay unchanged until the
    // transfer ends. The explicit size lets the body contain NUL bytes. The option by itself
    // selects POST; the custom method set above replaces that word in the request line.
    if (request.body) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    // Progress callbacks are off by default, so on_progress would never be called without
    // CURLOPT_NOPROGRESS set to 0.
    if (request.cancelled != nullptr) {
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA,
                       const_cast<std::atomic<bool>*>(request.cancelled));
    }

    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    // Has to be read before the handle is cleaned up. It stays 0 when no response head arrived,
    // which decides below how a failure is reported.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // The transfer uses this list by pointer, so it can be freed only after curl_easy_perform has
    // returned.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);

    transfer.reply.status = status;
    // Tested before the result code, because this refusal is also an abort by callback and would
    // otherwise be reported as a cancel or a network error.
    if (transfer.refused_peer) {
      return std::unexpected(ConnectorError{
          ConnectorErrorKind::insecure, std::nullopt,
          fmt::format("credentials go over plain http:// only to a local-network address, not "
                      "to {}",
                      transfer.refused_ip)});
    }
    if (code == CURLE_OK) return std::move(transfer.reply);
    // Both conditions are needed: a cancel flag raised just after some other failure doesn't hide
    // that failure.
    if (code == CURLE_ABORTED_BY_CALLBACK && is_cancelled(request)) {
      return std::unexpected(cancelled_error(request));
    }
    // The message starts with libcurl's general text for the code and adds the detailed text as a
    // cause only when there is one and it says something different, so the same words don't appear
    // twice.
    ConnectorError failure =
        transfer.too_large
            ? ConnectorError{ConnectorErrorKind::invalid, std::nullopt,
                             fmt::format("the server's reply is larger than {} bytes",
                                         request.max_reply_bytes)}
            : network_error({curl_easy_strerror(code),
                             error_text[0] != '\0' && std::string_view(error_text) !=
                                                          curl_easy_strerror(code)
                                 ? std::vector<std::string>{error_text}
                                 : std::vector<std::string>{}});
    // Without a status there is no reply to hand out and the call fails. With one, the caller gets
    // the reply with what arrived of the body and the error in body_failure: a 200 whose body
    // passes the limit returns status 200 with that field set. Callers must therefore check
    // body_failure before they rely on the body.
    if (status == 0) return std::unexpected(std::move(failure));
    transfer.reply.body_failure = std::move(failure);
    return std::move(transfer.reply);
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

// Sends the request and follows redirects within the origin of the first URL. Each hop repeats the
// same method, headers and body. A redirect that can't or may not be followed is no error: the 3xx
// reply itself is returned, with its own URL and headers.
Connected<HttpReply> HttpClient::send(const HttpRequest& request) const {
  for (const HttpHeader& header : request.headers) {
    // A line break in a value would smuggle headers of its own; the value is not quoted, as it
    // may be a secret.
    if (holds_line_break(header.name) || holds_line_break(header.value)) {
      return std::unexpected(network_error(
          {"the request could not be built", {"invalid value of header " + header.name}}));
    }
  }
  // The front is the URL that was asked for and the back is the one to request next.
  std::vector<std::string> visited{request.url};
  for (;;) {
    // A call cancelled while it waited for a thread sends nothing.
    if (is_cancelled(request)) return std::unexpected(cancelled_error(request));
    auto reply = impl_->perform(request, visited.back());
    // A reply cut off in its body is returned even when it is a redirect.
    if (!reply || reply->status < 300 || reply->status > 399 || reply->body_failure) return reply;
    auto location = header_text(reply->headers, "location");
    if (!location) return reply;
    auto target = resolve_location(visited.back(), *location);
    if (!target || !same_origin_redirect_policy(*target, visited)) return reply;
    visited.push_back(std::move(*target));
  }
}

Connected<std::shared_ptr<HttpClient>> build_http_client(const HttpClientOptions& options) {
  // Other threads wait here until the first call is done, so the result read below is complete.
  std::call_once(global_init, [] { global_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global_init_result != CURLE_OK) {
    return std::unexpected(ConnectorError{ConnectorErrorKind::network, std::nullopt,
                                          curl_easy_strerror(global_init_result)});
  }
  auto impl = std::make_unique<HttpClient::Impl>();
  impl->options = options;
  impl->share = curl_share_init();
  // Returning here destroys impl, whose destructor skips the cleanup for a null share.
  if (impl->share == nullptr) {
    return std::unexpected(ConnectorError{ConnectorErrorKind::network, std::nullopt,
                                          "the HTTP client could not be built"});
  }
  curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, HttpClient::Impl::lock);
  curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, HttpClient::Impl::unlock);
  // The pointer stays valid when the unique_ptr is moved into the client below, since only the
  // ownership moves and not the object.
  curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get());
  for (curl_lock_data data :
       {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    curl_share_setopt(impl->share, CURLSHOPT_SHARE, data);
  }
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

ConnectorError network_error(const TransportFailure& failure) {
  std::string message = failure.text;
  // Joins the text and its causes in order: "failed" with causes "a" and "b" becomes "failed: a:
  // b".
  for (const std::string& cause : failure.causes) message += ": " + cause;
  return {ConnectorErrorKind::network, std::nullopt, std::move(message)};
}

bool same_origin(std::string_view a, std::string_view b) {
  auto first = parse_url(a);
  auto second = parse_url(b);
  return first && second && first->scheme == second->scheme && first->host == second->host &&
         first->port == second->port;
}

bool same_origin_redirect_policy(std::string_view target, std::span<const std::string> visited) {
  // The length limit ends redirect loops, because visited grows by one with each hop. An empty
  // list has no origin to compare with and is refused.
  if (visited.empty() || visited.size() >= kMaxVisitedUrls) return false;
  // Compares with the first URL rather than the previous one, so the origin that was asked for
  // stays the yardstick.
  return same_origin(target, visited.front());
}

bool is_local_network_address(std::string_view ip) {
  const std::string text(ip);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    // s_addr is in network byte order, so b[0] is the first number of the address on any machine.
    // The mask covers 172.16 to 172.31: 20 & 0xF0 is 16 and matches, 32 & 0xF0 is 32 and doesn't.
    const auto* b = reinterpret_cast<const unsigned char*>(&v4.s_addr);
    return b[0] == 127 || b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) ||
           (b[0] == 192 && b[1] == 168);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  const unsigned char* b = v6.s6_addr;
  static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(b, kLoopback, 16) == 0) return true;
  // Masking the last bit covers both fc and fd as first byte, which is fc00::/7.
  if ((b[0] & 0xFE) == 0xFC) return true;
  if (std::memcmp(b, kMapped, 12) == 0) {
    char mapped[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, b + 12, mapped, sizeof mapped);
    return is_local_network_address(mapped);
  }
  return false;
}

}  // namespace norva::common
