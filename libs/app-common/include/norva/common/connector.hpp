#pragma once
// The records the page and the connector commands exchange, the one failure record of remote
// storage, and the pure text work on connection targets and remote paths that happens before
// any request goes out.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/platform/json.hpp"

namespace norva::common {

class HttpClient;

// The order is part of the wire contract.
enum class ConnectorErrorKind : std::uint8_t {
  conflict,
  not_found,
  auth,
  forbidden,
  insecure,
  network,
  http,
  invalid,
  storage,
  cancelled,
};

std::string_view connector_error_kind_name(ConnectorErrorKind kind);

// Every connector failure: `status` only when a reply status caused it; `message` is a short
// English sentence without a final period, never holding a secret.
struct ConnectorError {
  ConnectorErrorKind kind = ConnectorErrorKind::invalid;
  std::optional<std::uint16_t> status;
  std::string message;

  bool operator==(const ConnectorError&) const = default;
};

template <class T>
using Connected = std::expected<T, ConnectorError>;

// {"kind":…,"status":…,"message":…}
std::string to_json(const ConnectorError& error);

struct BasicAuth {
  std::string username;
  std::string password;
  bool operator==(const BasicAuth&) const = default;
};
struct BearerAuth {
  std::string token;
  bool operator==(const BearerAuth&) const = default;
};
struct NoAuth {
  bool operator==(const NoAuth&) const = default;
};
using ConnectorAuth = std::variant<BasicAuth, BearerAuth, NoAuth>;

struct ConnectorTarget {
  std::string base_url;
  std::string root_path;
  ConnectorAuth auth = NoAuth{};
  bool allow_http = false;
  bool operator==(const ConnectorTarget&) const = default;
};

// Reads the command argument `target`; the failure is the argument error text
// "invalid args `target` for command `<command>`: <reason>", never quoting a secret.
std::expected<ConnectorTarget, std::string> connector_target_from_args(
    const platform::json::Value& args, std::string_view command);
// The reader alone, for the target value itself; the failure is the reader's reason.
std::expected<ConnectorTarget, std::string> read_connector_target(
    const platform::json::Value& value);

struct ConnectorEntry {
  std::string name;
  std::string path;
  bool folder = false;
  std::optional<double> size;
  std::optional<double> modified;
  std::optional<std::string> etag;
  bool operator==(const ConnectorEntry&) const = default;
};

struct ConnectorReadResult {
  std::string bytes_base64;
  std::optional<std::string> etag;
};

std::string serialize_entry_reply(const ConnectorEntry& entry);
std::string serialize_entry_list_reply(const std::vector<ConnectorEntry>& entries);
std::string to_json(const ConnectorReadResult& result);

// --- targets and remote paths -------------------------------------------------------------------

// What one command talks to: the checked base URL joined with the encoded root folder (never
// ending in "/"), the origin replies are judged against, the authentication and the shared client.
// Set from another thread to abandon the requests of one call: each then ends within about a
// second with kind cancelled.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct ConnectorContext {
  std::string root_url;
  std::string origin;
  ConnectorAuth auth;
  bool allow_http = false;
  std::shared_ptr<HttpClient> client;
  CancelFlag cancel;
};

// An address as it may be echoed in a message: user information before "@" in the authority is
// replaced by "***", so a typed password never reaches a message.
std::string redact_user_info(std::string_view url);

Connected<std::string> check_base_url(std::string_view raw, bool allow_http);
Connected<std::string> normalize_remote_path(std::string_view path);
std::string encode_remote_path(std::string_view normalized);
std::string_view url_origin(std::string_view url);
std::string_view url_path(std::string_view url);
Connected<ConnectorContext> connector_context(std::shared_ptr<HttpClient> client,
                                              const ConnectorTarget& target);
Connected<std::string> remote_url(std::string_view root_url, std::string_view path, bool folder);

}  // namespace norva::common
