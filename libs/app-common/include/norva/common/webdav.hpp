#pragma once
// WebDAV for the connector commands: the one HTTP client of the process (libcurl, TLS verified,
// redirects followed only by our own same-origin rule), the reading of PROPFIND multistatus
// replies and HTTP dates, and one operation per thing a command asks of a server. Every request
// goes through `webdav_send`, which judges the reply's origin before its status.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/common/connector.hpp"

namespace norva::common {

inline constexpr std::string_view kUserAgent = "Velmora/3.14159.0";
inline constexpr long kConnectTimeoutSeconds = 15;
inline constexpr long kTotalTimeoutSeconds = 120;
// A request chain that has visited this many URLs is not redirected further.
inline constexpr std::size_t kMaxVisitedUrls = 5;
// Largest reply body read for a file, and for a PROPFIND reply; a larger one fails with
// kind invalid, "the server's reply is larger than N bytes".
inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
inline constexpr std::size_t kMaxMultistatusBytes = std::size_t{256} << 20;

struct HttpClientOptions {
  // Test-only: the certificate authorities to trust instead of the system's; verification stays on.
  std::string ca_file;
};

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string_view> body;  // not owned; sent whole with its length
  // The request carries an Authorization header: over plain http it may only go to a loopback or
  // private-network address, checked on the address actually connected to.
  bool carries_credentials = false;
  std::size_t max_reply_bytes = kMaxFileBytes;
  const std::atomic<bool>* cancelled = nullptr;  // the call's flag, when it can be cancelled
};

struct HttpReply {
  long status = 0;
  std::string url;  // the address of the final reply, after followed redirects
  std::vector<HttpHeader> headers;
  std::string body;
  // Set when the head arrived but the body did not come whole.
  std::optional<ConnectorError> body_failure;
};

// A failure of the transport with the chain of its causes, outermost first.
struct TransportFailure {
  std::string text;
  std::vector<std::string> causes;
};
ConnectorError network_error(const TransportFailure& failure);

class HttpClient {
 public:
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request, following redirects under `same_origin_redirect_policy`; safe to call from
  // many threads at once. Fails only when no reply head arrived.
  Connected<HttpReply> send(const HttpRequest& request) const;

  struct Impl;

 private:
  friend Connected<std::shared_ptr<HttpClient>> build_http_client(const HttpClientOptions&);
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

Connected<std::shared_ptr<HttpClient>> build_http_client(const HttpClientOptions& options = {});

// Scheme, host (ASCII case folded) and port, a missing port counting as the scheme's default.
bool same_origin(std::string_view a, std::string_view b);
bool same_origin_redirect_policy(std::string_view target, std::span<const std::string> visited);

// True for loopback and private-network addresses (127/8, 10/8, 172.16/12, 192.168/16, ::1,
// fc00::/7 and their IPv4-mapped forms): the only peers plain http may carry credentials to.
bool is_local_network_address(std::string_view ip);

HttpRequest webdav_request(const ConnectorContext& context, std::string_view method,
                           std::string url);
ConnectorError http_status_error(long status, std::string_view method);
std::optional<std::string> header_text(std::span<const HttpHeader> headers, std::string_view name);

struct DavResponse {
  std::optional<double> content_length;
  std::string href;
  std::optional<std::string> display_name;
  std::optional<std::string> last_modified;
  std::optional<std::string> etag;
  bool collection = false;
};

Connected<std::vector<DavResponse>> parse_multistatus(std::string_view text);
std::string percent_decode(std::string_view text);
std::optional<std::string> href_to_path(std::string_view href, std::string_view base_path);
std::vector<ConnectorEntry> entries_from_responses(std::span<const DavResponse> responses,
                                                   std::string_view base_path,
                                                   std::optional<std::string_view> leave_out);
// IMF-fixdate (RFC 7231's preferred form), the weekday optional; milliseconds since 1970.
std::optional<double> parse_http_date(std::string_view text);

// The PROPFIND body both PROPFIND requests send.
extern const std::string_view kPropfindBody;

Connected<HttpReply> webdav_send(const ConnectorContext& context, const HttpRequest& request);

struct ReadFile {
  std::optional<std::string> etag;
  std::string bytes;
};

Connected<std::vector<ConnectorEntry>> webdav_list(const ConnectorContext& context,
                                                   std::string_view path);
Connected<ConnectorEntry> webdav_stat(const ConnectorContext& context, std::string_view path);
Connected<ReadFile> webdav_read(const ConnectorContext& context, std::string_view path);
// The new entity tag is the PUT reply's own ETag or none: a tag learned from a later lookup may
// be another writer's, and a save conditioned on it would overwrite their change. A weak
// `if_match`, which no server matches, is first compared with the file's current tag.
Connected<std::optional<std::string>> webdav_write(const ConnectorContext& context,
                                                   std::string_view path, std::string_view content,
                                                   const std::optional<std::string>& if_match,
                                                   bool if_none_match);
Connected<void> webdav_mkcol(const ConnectorContext& context, std::string_view path);
Connected<void> webdav_delete(const ConnectorContext& context, std::string_view path);
Connected<void> webdav_move(const ConnectorContext& context, std::string_view from,
                            std::string_view to, bool overwrite);

}  // namespace norva::common
