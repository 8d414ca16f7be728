/*
 * Turns the `target` argument of a command into a checked connection, joins remote paths to its
 * root URL, and writes entries, read results and errors as JSON text. Reading the JSON settles
 * only its shape; the URL and root path are judged later, when `connector_context` runs
 * `check_base_url` and `normalize_remote_path`. `remote_url` then expects the `root_url` made
 * there, which has no trailing slash. Paths are normalized first and percent-encoded second, so
 * the encoder sees only clean segments. The functions share no mutable state, and each failure
 * comes back as a value.
 */
#include "norva/common/connector.hpp"

#include <fmt/format.h>

#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::common {
namespace {

namespace json = platform::json;

// `read_auth` switches on the position in this list, so a new or moved name needs its case there
// changed too.
constexpr std::string_view kAuthTagNames[] = {"basic", "bearer", "none"};
constexpr json::TagSet kAuthTags{"kind", kAuthTagNames, "internally tagged enum ConnectorAuth"};

// A secret of the wrong type is refused without describing the value, which would quote it.
json::Result<std::string> read_secret_text(const json::Value& value) {
  if (value.kind() != json::Kind::string) {
    // The text names only the expected type because it travels on through `read_connector_target`
    // into the error that `connector_target_from_args` returns.
    return std::unexpected(json::custom_fault("invalid type, expected a string", value.end()));
  }
  return std::string(value.as_string());
}

constexpr json::Struct kBasicAuth{
    "struct variant ConnectorAuth::Basic",
    json::required("username", &BasicAuth::username),
    json::required("password", &BasicAuth::password, read_secret_text)};
constexpr json::Struct kBearerAuth{"struct variant ConnectorAuth::Bearer",
                                   json::required("token", &BearerAuth::token, read_secret_text)};

// Reads the tag `kind` first and then the payload with the table for that tag:
// {"kind":"bearer","token":"t"} gives index 1 and so a BearerAuth.
json::Result<ConnectorAuth> read_auth(const json::Value& value) {
  auto tagged = json::read_tagged(value, kAuthTags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0: {
      auto basic = kBasicAuth.read(tagged->payload);
      if (!basic) return std::unexpected(std::move(basic.error()));
      return ConnectorAuth(std::move(*basic));
    }
    case 1: {
      auto bearer = kBearerAuth.read(tagged->payload);
      if (!bearer) return std::unexpected(std::move(bearer.error()));
      return ConnectorAuth(std::move(*bearer));
    }
    // Index 2, "none": the payload is not looked at, so this case cannot fail.
    default:
      return ConnectorAuth(NoAuth{});
  }
}

constexpr json::Struct kTarget{"struct ConnectorTarget",
                               json::required("baseUrl", &ConnectorTarget::base_url),
                               json::defaulted("rootPath", &ConnectorTarget::root_path),
                               json::required("auth", &ConnectorTarget::auth, read_auth),
                               json::defaulted("allowHttp", &ConnectorTarget::allow_http)};

void write_optional_number(json::Writer& writer, const std::optional<double>& value) {
  if (value) {
    writer.number(*value);
  } else {
    writer.null();
  }
}

void write_optional_text(json::Writer& writer, const std::optional<std::string>& value) {
  if (value) {
    writer.string(*value);
  } else {
    writer.null();
  }
}

void write_entry(json::Writer& writer, const ConnectorEntry& entry) {
  writer.begin_object();
  writer.key("name");
  writer.string(entry.name);
  writer.key("path");
  writer.string(entry.path);
  writer.key("kind");
  writer.string(entry.folder ? "folder" : "file");
  writer.key("size");
  // A folder's size is written as null even when the entry holds one.
  write_optional_number(writer, entry.folder ? std::nullopt : entry.size);
  writer.key("modified");
  write_optional_number(writer, entry.modified);
  writer.key("etag");
  write_optional_text(writer, entry.etag);
  writer.end_object();
}

ConnectorError invalid(std::string message) {
  return {ConnectorErrorKind::invalid, std::nullopt, std::move(message)};
}

// Removes Unicode White_Space at both ends.

bool is_unreserved(unsigned char byte) {
  // The ranges are spelled out so that the answer depends on ASCII alone; a byte of 0x80 or above,
  // part of a UTF-8 sequence, is never unreserved.
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string_view connector_error_kind_name(ConnectorErrorKind kind) {
  // Indexed by the enumerator's value without a bounds check, so the names must stay in the order
  // of `ConnectorErrorKind`, counted from 0.
  constexpr std::string_view kNames[] = {"conflict", "notFound", "auth",    "forbidden", "insecure",
                                         "network",  "http",     "invalid", "storage",   "cancelled"};
  return kNames[static_cast<std::size_t>(kind)];
}

std::string to_json(const ConnectorError& error) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("kind");
  writer.string(connector_error_kind_name(error.kind));
  writer.key("status");
  // The key is written in both cases, so a reader finds `status` as a number or as null, never
  // absent.
  if (error.status) {
    writer.unsigned_integer(*error.status);
  } else {
    writer.null();
  }
  writer.key("message");
  writer.string(error.message);
  writer.end_object();
  return out;
}

std::expected<ConnectorTarget, std::string> read_connector_target(const json::Value& value) {
  auto target = kTarget.read(value);
  // Only the fault's message goes on; where in the JSON it arose is dropped.
  if (!target) return std::unexpected(target.error().message);
  return std::move(*target);
}

std::expected<ConnectorTarget, std::string> connector_target_from_args(const json::Value& args,
                                                                       std::string_view command) {
  auto fail = [&](std::string_view reason) {
    return std::unexpected(fmt::format("invalid args `target` for command `{}`: {}", command,
                                       reason));
  };
  // Arguments that are not an object, a missing key and an explicit null all end in the same
  // message, which for connector_list closes with "command connector_list missing required key
  // target".
  const json::Value* value = args.kind() == json::Kind::object ? args.find("target") : nullptr;
  if (value == nullptr || value->is_null()) {
    return fail(fmt::format("command {} missing required key target", command));
  }
  auto target = read_connector_target(*value);
  if (!target) return fail(target.error());
  return target;
}

std::string serialize_entry_reply(const ConnectorEntry& entry) {
  std::string out;
  json::Writer writer(out);
  write_entry(writer, entry);
  return out;
}

std::string serialize_entry_list_reply(const std::vector<ConnectorEntry>& entries) {
  std::string out;
  json::Writer writer(out);
  writer.begin_array();
  for (const ConnectorEntry& entry : entries) write_entry(writer, entry);
  writer.end_array();
  return out;
}

std::string to_json(const ConnectorReadResult& result) {
  std::string out;
  // The 64 spare bytes take the fixed keys and an entity tag of ordinary length, so the large text
  // is seldom moved to a bigger buffer.
  out.reserve(result.bytes_base64.size() + 64);
  // Base64 text needs no escapes: it goes in whole, without the writer's scan of a large text.
  out += "{\"bytesBase64\":\"";
  out += result.bytes_base64;
  out += "\",\"etag\":";
  // The writer appends to the same string but knows nothing of the object opened by hand, so the
  // comma before `etag` and the closing brace are written here too.
  json::Writer writer(out);
  write_optional_text(writer, result.etag);
  out += '}';
  return out;
}

std::string redact_user_info(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t authority_begin = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority_begin);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  // The last "@" of the authority counts, so a password with an "@" in it is covered whole. The
  // search stops at the authority's end because an "@" in the path is ordinary text.
  const std::size_t at = url.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < authority_begin) return std::string(url);
  return std::string(url.substr(0, authority_begin)) + "***" + std::string(url.substr(at));
}

Connected<std::string> check_base_url(std::string_view raw, bool allow_http) {
  const std::string_view trimmed = platform::trim_white_space(raw);
  std::string_view rest;
  if (trimmed.starts_with("https://")) {
    rest = trimmed.substr(8);
  } else if (trimmed.starts_with("http://")) {
    if (!allow_http) {
      return std::unexpected(ConnectorError{ConnectorErrorKind::insecure, std::nullopt,
                                            "plain http:// is not allowed for this connection"});
    }
    rest = trimmed.substr(7);
  } else {
    return std::unexpected(invalid("not an http(s) URL: " + redact_user_info(trimmed)));
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User info is refused, as credentials belong in the target's `auth`. A query or fragment is
  // refused because remote paths are appended to this text and would land inside it.
  if (authority.empty() || authority.find('@') != std::string_view::npos ||
      rest.find_first_of("?#") != std::string_view::npos) {
    return std::unexpected(invalid("invalid server URL " + redact_user_info(trimmed)));
  }
  // The authority is known to be non-empty here, so the loop ends at the host at the latest and
  // cannot eat into "://".
  std::string_view cleaned = trimmed;
  while (cleaned.ends_with('/')) cleaned.remove_suffix(1);
  return std::string(cleaned);
}

// Gives a path with one leading slash and no trailing one: "a//./b/" becomes "/a/b", and both ""
// and "." become "/". A ".." is refused rather than resolved, so no path climbs above the
// connection's root.
Connected<std::string> normalize_remote_path(std::string_view path) {
  std::string out;
  std::size_t begin = 0;
  // With `<=` the empty segment after a final slash, or of an empty path, still gets its pass; it
  // adds nothing, and `begin` then lies past the end.
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(begin, end - begin);
    if (segment == ".." || segment.find('\0') != std::string_view::npos ||
        segment.find('\\') != std::string_view::npos) {
      return std::unexpected(invalid("invalid path " + std::string(path)));
    }
    if (!segment.empty() && segment != ".") {
      out += '/';
      out += segment;
    }
    begin = end + 1;
  }
  if (out.empty()) out = "/";
  return out;
}

// Works byte by byte and leaves "/" as the separator: "/a b" becomes "/a%20b", and "é" in UTF-8
// becomes "%C3%A9". A "%" is encoded as well, so text already encoded would be encoded twice.
std::string encode_remote_path(std::string_view normalized) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(normalized.size());
  for (const char c : normalized) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || is_unreserved(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string_view url_origin(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t slash = url.find('/', from);
  return slash == std::string_view::npos ? url : url.substr(0, slash);
}

std::string_view url_path(std::string_view url) {
  // The origin is a prefix of `url`, so its length is where the path starts; without a path the
  // result is empty.
  return url.substr(url_origin(url).size());
}

Connected<ConnectorContext> connector_context(std::shared_ptr<HttpClient> client,
                                              const ConnectorTarget& target) {
  auto base = check_base_url(target.base_url, target.allow_http);
  if (!base) return std::unexpected(std::move(base.error()));
  auto root = normalize_remote_path(target.root_path);
  if (!root) return std::unexpected(std::move(root.error()));
  ConnectorContext context;
  context.origin = std::string(url_origin(*base));
  // A root of "/" adds nothing, which keeps `root_url` free of a trailing slash; `remote_url`
  // relies on that, as each path it appends begins with one.
  context.root_url = *root == "/" ? *base : *base + encode_remote_path(*root);
  context.auth = target.auth;
  context.allow_http = target.allow_http;
  context.client = std::move(client);
  return context;
}

Connected<std::string> remote_url(std::string_view root_url, std::string_view path, bool folder) {
  auto normalized = normalize_remote_path(path);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  std::string url(root_url);
  // The root itself gets its slash whatever `folder` says.
  if (*normalized == "/") return url + "/";
  url += encode_remote_path(*normalized);
  if (folder) url += '/';
  return url;
}

}  // namespace norva::common
