/*
 * Turns file operations on a remote folder tree into WebDAV requests, and the replies into
 * entries, file contents or typed errors. Each operation builds a URL under context.root_url,
 * makes its request with webdav_request and hands it to webdav_send, which checks the final
 * address and the status, so that callers get 2xx replies or an error. Listing and stat go on
 * through read_multistatus: the XML becomes DavResponse records, and these become ConnectorEntry
 * values whose paths are relative to the root. The code keeps no state of its own between calls.
 */
#include "norva/common/webdav.hpp"

#include <fmt/format.h>

#include <charconv>

#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/base64.hpp"
#include "norva/platform/codec.hpp"

namespace norva::common {
namespace {

// Compares with a fixed set, so the result does not depend on the locale, and a negative char,
// such as a byte of a UTF-8 sequence, is simply not a space.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Splits at runs of whitespace, so leading, trailing and doubled spaces give no empty words. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_space(text[at])) ++at;
    const std::size_t begin = at;
    while (at < text.size() && !is_space(text[at])) ++at;
    // After trailing whitespace begin equals at; without this check an empty word would be added
    // and upset the part counts in parse_http_date.
    if (at > begin) out.push_back(text.substr(begin, at - begin));
  }
  return out;
}

// An optional sign and ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> read_integer(std::string_view text) {
  // from_chars takes a minus but no plus, so the plus is dropped first. That would turn "+-5" into
  // a valid "-5", hence the second check.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty() || text == "-") return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: a value out of range sets ec, while "12x" sets no error and merely
  // stops before the x.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar (months from 1).
__int128 days_from_civil(__int128 year, int month, __int128 day) {
  // January and February count as the last months of the previous year, which puts the leap day at
  // the end of the counted year, where it shifts no other month.
  year -= month <= 2;
  // Integer division rounds towards zero, so 399 is taken off negative years to round down: year
  // -1 gives era -1 and year_of_era 399, never a negative year_of_era.
  const __int128 era = (year >= 0 ? year : year - 399) / 400;
  const __int128 year_of_era = year - era * 400;
  const __int128 day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const __int128 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 146097 is the number of days in 400 Gregorian years. For 1970-01-01 the year is 1969, era 4,
  // year_of_era 369, day_of_year 306 and day_of_era 135080; 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + day_of_era - 719468;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kNotMultistatus = "the reply is not a multistatus document";

ConnectorError bad_reply(std::string_view detail) {
  return {ConnectorErrorKind::invalid, std::nullopt, "bad PROPFIND reply: " + std::string(detail)};
}

// Shared end of webdav_list and webdav_stat. `leave_out` is compared with normalized paths, so it
// has to be normalized as well; without it every entry under the root is kept.
Connected<std::vector<ConnectorEntry>> read_multistatus(const ConnectorContext& context,
                                                        HttpReply reply,
                                                        std::optional<std::string_view> leave_out) {
  // webdav_send looks at the address and the status only, so a failure recorded for the body is
  // still to be reported here, before the text is parsed.
  if (reply.body_failure) return std::unexpected(std::move(*reply.body_failure));
  const std::string text = platform::decode_utf8(platform::as_bytes(reply.body));
  // Only the decoded copy is needed from here on; letting go of the raw bytes keeps a large
  // listing from being held twice while it is parsed.
  reply.body.clear();
  reply.body.shrink_to_fit();
  auto responses = parse_multistatus(text);
  if (!responses) return std::unexpected(std::move(responses.error()));
  return entries_from_responses(*responses, url_path(context.root_url), leave_out);
}

// Depth "0" asks about the resource alone, "1" about a folder and its direct children.
HttpRequest propfind(const ConnectorContext& context, std::string url, std::string_view depth) {
  HttpRequest request = webdav_request(context, "PROPFIND", std::move(url));
  request.headers.push_back({"Depth", std::string(depth)});
  request.headers.push_back({"Content-Type", "application/xml; charset=utf-8"});
  request.body = kPropfindBody;
  request.max_reply_bytes = kMaxMultistatusBytes;
  return request;
}

bool is_weak_tag(std::string_view tag) {
  return tag.starts_with("W/");
}

// The If-Match a save of the version `held` names sends, or none for a save without condition.
// A weak tag never matches If-Match, and while a file's current tag is weak (Apache gives one for
// a file changed within the last second) no tag does; so for a weak tag the server's current one
// is looked up and compared weakly: another version is a conflict, the same version's strong tag
// is sent, and a version still tagged weakly is written without condition.
Connected<std::optional<std::string>> write_condition(const ConnectorContext& context,
                                                      std::string_view path,
                                                      const std::optional<std::string>& held) {
  // A missing or strong tag goes back as it is, without a request; only a weak one costs the extra
  // lookup.
  if (!held || !is_weak_tag(*held)) return held;
  auto current = webdav_stat(context, path);
  // A file that is gone is not passed on as not_found: its tag stays empty and the comparison
  // below reports a conflict, as it does when the server gives no tag.
  if (!current && current.error().kind != ConnectorErrorKind::not_found) {
    return std::unexpected(std::move(current.error()));
  }
  const std::string tag = current ? current->etag.value_or("") : "";
  // The tags are compared without their W/ prefix but with their quotes. If W/"7" is held, a
  // current "7" is sent as If-Match, a current W/"7" leads to no condition and a current "8" is a
  // conflict. `opaque` points into `tag`, which therefore has to be a named variable.
  const std::string_view opaque = is_weak_tag(tag) ? std::string_view(tag).substr(2) : tag;
  if (opaque.empty() || opaque != std::string_view(*held).substr(2)) {
    return std::unexpected(ConnectorError{ConnectorErrorKind::conflict, std::nullopt,
                                          "the file changed on the server since it was read"});
  }
  if (is_weak_tag(tag)) return std::optional<std::string>();
  return std::optional<std::string>(tag);
}

}  // namespace

const std::string_view kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:displayname/><d:resourcetype/>"
    "<d:getcontentlength/><d:getlastmodified/><d:getetag/></d:prop></d:propfind>";

// Common start of every request here: method, URL, cancellation and the credentials the context
// holds. With neither basic nor bearer credentials no Authorization header is added and
// carries_credentials keeps its default.
HttpRequest webdav_request(const ConnectorContext& context, std::string_view method,
                           std::string url) {
  HttpRequest request;
  request.method = std::string(method);
  request.url = std::move(url);
  // The request gets only the pointer, so the context must keep its cancel object alive until the
  // send has ended.
  request.cancelled = context.cancel.get();
  if (const auto* basic = std::get_if<BasicAuth>(&context.auth)) {
    const std::string pair = basic->username + ":" + basic->password;
    request.headers.push_back({"Authorization", "Basic " + platform::base64_encode(
                                                               platform::as_bytes(pair))});
    request.carries_credentials = true;
  } else if (const auto* bearer = std::get_if<BearerAuth>(&context.auth)) {
    request.headers.push_back({"Authorization", "Bearer " + bearer->token});
    request.carries_credentials = true;
  }
  return request;
}

// Sorts a status into the kinds callers act on; any status without a case stays a plain http
// error. 412 is the answer to a failed If-Match, If-None-Match or Overwrite: F, so a save or move
// that lost its condition arrives as a conflict.
ConnectorError http_status_error(long status, std::string_view method) {
  ConnectorErrorKind kind = ConnectorErrorKind::http;
  switch (status) {
    case 401:
      kind = ConnectorErrorKind::auth;
      break;
    case 403:
      kind = ConnectorErrorKind::forbidden;
      break;
    case 404:
    case 410:
      kind = ConnectorErrorKind::not_found;
      break;
    case 409:
    case 412:
      kind = ConnectorErrorKind::conflict;
      break;
    default:
      break;
  }
  // The error holds 16 bits of status. A value that does not fit, such as -1 or 70000, becomes 0
  // instead of wrapping round to some real code, and the message still shows it in full.
  const auto code = status >= 0 && status <= 0xFFFF ? static_cast<std::uint16_t>(status) : 0;
  return {kind, code, fmt::format("{} failed: HTTP {}", method, status)};
}

// The first header whose name matches, in any case, decides the result; later ones of the same
// name are not looked at.
std::optional<std::string> header_text(std::span<const HttpHeader> headers,
                                       std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (!platform::ascii::iequals(header.name, name)) continue;
    for (const char c : header.value) {
      const auto byte = static_cast<unsigned char>(c);
      // One byte outside printable ASCII, tab excepted, makes the whole value count as absent. An
      // ETag read this way can be sent back later in If-Match, so it must not hold control
      // characters.
      if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
    }
    return header.value;
  }
  return std::nullopt;
}

// Walks the XML events once, with a stack of open element names to tell where a value belongs.
// Properties gather in `propstat`, are merged into `current` when their propstat ends, and
// `current` joins the result when its response ends. Names are compared without their namespace
// prefix, so d:href and D:href are the same. Any XML error drops the entries already read, so a
// caller never gets a partial list.
Connected<std::vector<DavResponse>> parse_multistatus(std::string_view text) {
  auto reader = ooxml::XmlReader::open(std::string(text));
  if (!reader) return std::unexpected(bad_reply(reader.error().text));

  // Values of one propstat block, held apart because the status that decides whether they count
  // may come after them.
  struct Propstat {
    std::optional<double> content_length;
    std::optional<std::string> display_name;
    std::optional<std::string> last_modified;
    std::optional<std::string> etag;
    bool collection = false;
    // A propstat without a status element counts as successful.
    bool ok = true;
  };
  std::vector<DavResponse> out;
  std::optional<DavResponse> current;
  Propstat propstat;
  std::vector<std::string> stack;
  std::string buffer;
  bool root_seen = false;

  for (;;) {
    auto event = reader->next();
    if (!event) return std::unexpected(bad_reply(event.error().text));
    switch (event->kind) {
      case ooxml::XmlEventKind::Eof:
        // Reached without any element, as for an empty body. A lone empty multistatus element has
        // set root_seen and gives an empty list instead.
        if (!root_seen) return std::unexpected(bad_reply(kNotMultistatus));
        return out;
      case ooxml::XmlEventKind::Start:
      case ooxml::XmlEventKind::Empty: {
        const std::string_view name = event->tag.local_name();
        if (!root_seen) {
          root_seen = true;
          // A page of HTML or any other document is no listing, even an empty one.
          if (name != "multistatus") {
            return std::unexpected(bad_reply(kNotMultistatus));
          }
        }
        const bool in_resourcetype = !stack.empty() && stack.back() == "resourcetype";
        // An empty element has no End event, so it must not go on the stack; pushing it would
        // shift the parent of all that follows. Of these elements only collection carries meaning.
        if (event->kind == ooxml::XmlEventKind::Empty) {
          if (name == "collection" && in_resourcetype) propstat.collection = true;
          break;
        }
        if (name == "response") {
          current = DavResponse{};
        } else if (name == "propstat") {
          propstat = Propstat{};
        } else if (name == "collection" && in_resourcetype) {
          propstat.collection = true;
        }
        stack.emplace_back(name);
        // Clearing at each start and end tag leaves in `buffer` just the text since the last tag,
        // so indentation between elements does not leak into a value.
        buffer.clear();
        break;
      }
      case ooxml::XmlEventKind::Text:
      case ooxml::XmlEventKind::CData:
        ooxml::push_text_event(buffer, *event);
        break;
      case ooxml::XmlEventKind::Reference:
        ooxml::push_reference_event(buffer, *event);
        break;
      case ooxml::XmlEventKind::End: {
        if (stack.empty()) break;
        const std::string name = std::move(stack.back());
        stack.pop_back();
        // With the closed element popped, the top of the stack is its parent. The parent is
        // checked because a name can occur elsewhere: an href counts directly under response, a
        // status directly under propstat.
        const std::string_view parent = stack.empty() ? std::string_view() : stack.back();
        const std::string_view value = trim(buffer);
        if (name == "href" && parent == "response" && current) {
          current->href = std::string(value);
        } else if (name == "status" && parent == "propstat") {
          const auto parts = words(value);
          // The second word is the code: "HTTP/1.1 200 OK" passes and "HTTP/1.1 404 Not Found"
          // does not. A line with fewer than two words counts as failed.
          propstat.ok = parts.size() >= 2 && parts[1].starts_with('2');
        } else if (parent == "prop" && !value.empty() &&
                   (name == "displayname" || name == "getlastmodified" || name == "getetag")) {
          auto& slot = name == "displayname"       ? propstat.display_name
                       : name == "getlastmodified" ? propstat.last_modified
                                                   : propstat.etag;
          slot = std::string(value);
        } else if (name == "getcontentlength" && parent == "prop") {
          propstat.content_length = ooxml::parse_f64(value);
        } else if (name == "propstat" && current) {
          // Servers put properties they lack into a propstat of their own with a 404, which is
          // skipped here. Among successful blocks the first value of a property wins, while one
          // collection mark is enough to make the response a folder.
          if (propstat.ok) {
            current->collection = current->collection || propstat.collection;
            if (!current->content_length) current->content_length = propstat.content_length;
            if (!current->display_name) current->display_name = std::move(propstat.display_name);
            if (!current->last_modified) {
              current->last_modified = std::move(propstat.last_modified);
            }
            if (!current->etag) current->etag = std::move(propstat.etag);
          }
          propstat = Propstat{};
        } else if (name == "response" && current) {
          // A response without an href names no resource and is dropped.
          if (!current->href.empty()) out.push_back(std::move(*current));
          current.reset();
        }
        buffer.clear();
        break;
      }
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // An escape is decoded only if two hex digits follow; otherwise the percent sign stays as
    // text, so "a%2" and "50%zz" come out unchanged.
    if (text[at] == '%' && at + 2 < text.size() && hex_value(text[at + 1]) >= 0 &&
        hex_value(text[at + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[at + 1]) * 16 + hex_value(text[at + 2]));
      at += 2;
    } else {
      bytes += text[at];
    }
  }
  // UTF-8 is decoded after all escapes are resolved, since one character may span several of them:
  // %C3%A9 is a single letter.
  return platform::decode_utf8(platform::as_bytes(bytes));
}

std::optional<std::string> href_to_path(std::string_view href, std::string_view base_path) {
  if (href.find("://") != std::string_view::npos) href.remove_prefix(url_origin(href).size());
  const std::string decoded = percent_decode(href);
  std::string base = percent_decode(base_path);
  while (base.ends_with('/')) base.pop_back();
  if (!decoded.starts_with(base)) return std::nullopt;
  const std::string_view rest = std::string_view(decoded).substr(base.size());
  // A matching prefix is not enough: with base "/dav" the href "/davos/x" leaves "os/x", which
  // belongs to a sibling folder.
  if (!rest.empty() && !rest.starts_with('/')) return std::nullopt;
  auto normalized = normalize_remote_path(rest);
  if (!normalized) return std::nullopt;
  return std::move(*normalized);
}

std::vector<ConnectorEntry> entries_from_responses(std::span<const DavResponse> responses,
                                                   std::string_view base_path,
                                                   std::optional<std::string_view> leave_out) {
  std::vector<ConnectorEntry> entries;
  entries.reserve(responses.size());
  for (const DavResponse& response : responses) {
    auto path = href_to_path(response.href, base_path);
    // Hrefs outside the root are skipped without an error. In a listing `leave_out` is the listed
    // folder, which a Depth 1 reply contains next to its children.
    if (!path || (leave_out && *path == *leave_out)) continue;
    ConnectorEntry entry;
    entry.name = path->substr(path->rfind('/') + 1);
    // The root path "/" has nothing after its last slash, so the display name stands in, or an
    // empty name if there is none.
    if (entry.name.empty()) entry.name = response.display_name.value_or("");
    entry.folder = response.collection;
    if (!entry.folder) entry.size = response.content_length;
    if (response.last_modified) entry.modified = parse_http_date(*response.last_modified);
    entry.etag = response.etag;
    entry.path = std::move(*path);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Returns milliseconds since 1970-01-01 UTC, or none for a form it does not know. "Sun, 06 Nov
// 1994 08:49:37 GMT" gives 784111777000.
std::optional<double> parse_http_date(std::string_view text) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto parts = words(text);
  // Six words mean a leading weekday, which is dropped unread; five are day, month, year, time and
  // zone.
  if (parts.size() == 6) parts.erase(parts.begin());
  if (parts.size() != 5) return std::nullopt;
  const std::string_view zone = parts[4];
  if (zone != "GMT" && zone != "UTC" && zone != "+0000") return std::nullopt;
  const auto day = read_integer(parts[0]);
  const auto year = read_integer(parts[2]);
  if (!day || !year || *day < 1 || *day > 31) return std::nullopt;
  int month = 0;
  while (month < 12 && !platform::ascii::iequals(parts[1], kMonths[month])) ++month;
  if (month == 12) return std::nullopt;
  std::int64_t clock[3] = {};
  std::string_view time = parts[3];
  for (int part = 0; part < 3; ++part) {
    // The first two parts end at a colon, the third takes the rest, so a time without seconds is
    // refused and a further colon fails in read_integer.
    const std::size_t colon = part < 2 ? time.find(':') : time.size();
    if (colon == std::string_view::npos) return std::nullopt;
    const auto number = read_integer(time.substr(0, colon));
    if (!number) return std::nullopt;
    clock[part] = *number;
    time = part < 2 ? time.substr(colon + 1) : std::string_view();
  }
  // The year may be any 64-bit number, so the sum is done in 128 bits, where it cannot overflow.
  const __int128 seconds = days_from_civil(*year, month + 1, *day) * 86400 +
                           static_cast<__int128>(clock[0]) * 3600 +
                           static_cast<__int128>(clock[1]) * 60 + clock[2];
  return static_cast<double>(seconds * 1000);
}

// Every request of this code goes out here. Success means a 2xx status from the context's own
// origin; everything else is an error.
Connected<HttpReply> webdav_send(const ConnectorContext& context, const HttpRequest& request) {
  auto reply = context.client->send(request);
  if (!reply) return reply;
  // Checked before the status, so that a reply from another origin is reported as such whatever
  // its status says.
  if (!same_origin(reply->url, context.origin)) {
    return std::unexpected(ConnectorError{ConnectorErrorKind::insecure, std::nullopt,
                                          "the server redirected to another host"});
  }
  if (reply->status >= 300 && reply->status <= 399) {
    return std::unexpected(ConnectorError{
        ConnectorErrorKind::insecure, std::nullopt,
        fmt::format("{}: the server redirected to another host or to plain HTTP (HTTP {})",
                    request.method, reply->status)});
  }
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected(http_status_error(reply->status, request.method));
  }
  return reply;
}

// The path is normalized once and used both for the URL and as `leave_out`, so the folder's own
// entry is recognized and removed.
Connected<std::vector<ConnectorEntry>> webdav_list(const ConnectorContext& context,
                                                   std::string_view path) {
  auto normalized = normalize_remote_path(path);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  auto url = remote_url(context.root_url, *normalized, true);
  if (!url) return std::unexpected(std::move(url.error()));
  auto reply = webdav_send(context, propfind(context, std::move(*url), "1"));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return read_multistatus(context, std::move(*reply), *normalized);
}

Connected<ConnectorEntry> webdav_stat(const ConnectorContext& context, std::string_view path) {
  auto normalized = normalize_remote_path(path);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  auto url = remote_url(context.root_url, *normalized, false);
  if (!url) return std::unexpected(std::move(url.error()));
  auto reply = webdav_send(context, propfind(context, std::move(*url), "0"));
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto entries = read_multistatus(context, std::move(*reply), std::nullopt);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // A 2xx reply can still hold no usable entry, for instance if its href lies outside the root;
  // that is reported as not_found.
  if (entries->empty()) {
    return std::unexpected(
        ConnectorError{ConnectorErrorKind::not_found, std::nullopt, *normalized + " not found"});
  }
  return std::move(entries->front());
}

Connected<ReadFile> webdav_read(const ConnectorContext& context, std::string_view path) {
  auto url = remote_url(context.root_url, path, false);
  if (!url) return std::unexpected(std::move(url.error()));
  auto reply = webdav_send(context, webdav_request(context, "GET", std::move(*url)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (reply->body_failure) return std::unexpected(std::move(*reply->body_failure));
  // The tag is kept with the content so that a later webdav_write can pass it as if_match; it is
  // empty if the server sent none.
  return ReadFile{header_text(reply->headers, "etag"), std::move(reply->body)};
}

// Returns the new tag if the server sends one, so an empty optional is still a successful save.
// if_none_match asks for creation only: with "*" the server refuses if the file exists.
Connected<std::optional<std::string>> webdav_write(const ConnectorContext& context,
                                                   std::string_view path, std::string_view content,
                                                   const std::optional<std::string>& if_match,
                                                   bool if_none_match) {
  auto url = remote_url(context.root_url, path, false);
  if (!url) return std::unexpected(std::move(url.error()));
  // May itself send a PROPFIND, so the URL is built first and a bad path fails before any request.
  auto condition = write_condition(context, path, if_match);
  if (!condition) return std::unexpected(std::move(condition.error()));
  HttpRequest request = webdav_request(context, "PUT", std::move(*url));
  request.headers.push_back({"Content-Type", "application/octet-stream"});
  if (*condition) request.headers.push_back({"If-Match", **condition});
  if (if_none_match) request.headers.push_back({"If-None-Match", "*"});
  request.body = content;
  request.max_reply_bytes = kMaxMultistatusBytes;
  auto reply = webdav_send(context, request);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return header_text(reply->headers, "etag");
}

Connected<void> webdav_mkcol(const ConnectorContext& context, std::string_view path) {
  auto url = remote_url(context.root_url, path, true);
  if (!url) return std::unexpected(std::move(url.error()));
  auto reply = webdav_send(context, webdav_request(context, "MKCOL", std::move(*url)));
  if (!reply) {
    // Servers answer 405 to MKCOL when the name is taken; the general mapping would make that a
    // plain http error, so it is turned into a conflict here.
    if (reply.error().status == 405) {
      return std::unexpected(ConnectorError{ConnectorErrorKind::conflict, 405,
                                            "a file or folder with this name already exists"});
    }
    return std::unexpected(std::move(reply.error()));
  }
  return {};
}

Connected<void> webdav_delete(const ConnectorContext& context, std::string_view path) {
  auto normalized = normalize_remote_path(path);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  // Tested on the normalized path, the same form the request is built from.
  if (*normalized == "/") {
    return std::unexpected(ConnectorError{ConnectorErrorKind::invalid, std::nullopt,
                                          "the root folder cannot be deleted"});
  }
  auto url = remote_url(context.root_url, *normalized, false);
  if (!url) return std::unexpected(std::move(url.error()));
  auto reply = webdav_send(context, webdav_request(context, "DELETE", std::move(*url)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

// Both URLs are built before anything is sent, so a bad target leaves the source untouched.
// Without `overwrite`, an existing target makes the server answer 412, which arrives as a
// conflict.
Connected<void> webdav_move(const ConnectorContext& context, std::string_view from,
                            std::string_view to, bool overwrite) {
  auto from_url = remote_url(context.root_url, from, false);
  if (!from_url) return std::unexpected(std::move(from_url.error()));
  auto to_url = remote_url(context.root_url, to, false);
  if (!to_url) return std::unexpected(std::move(to_url.error()));
  HttpRequest request = webdav_request(context, "MOVE", std::move(*from_url));
  request.headers.push_back({"Destination", std::move(*to_url)});
  request.headers.push_back({"Overwrite", overwrite ? "T" : "F"});
  auto reply = webdav_send(context, request);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

}  // namespace norva::common
