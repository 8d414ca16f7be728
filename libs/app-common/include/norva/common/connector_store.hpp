#pragma once
// The shared state of the connector commands, the page's connection list in "connections.json"
// (never with a secret in it) and the secrets in the system's credential store.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "norva/common/connector.hpp"
#include "norva/common/webdav.hpp"
#include "norva/platform/json.hpp"

namespace norva::common {

inline constexpr std::string_view kConnectionsFileName = "connections.json";
inline constexpr std::string_view kSecretService = "Velmora connections";
// The credential store's limit: 2,560 bytes of UTF-16, so 1,280 code units.
inline constexpr std::size_t kMaxSecretUtf16Bytes = 2560;
inline constexpr std::string_view kConnectionIdPrefix = "c-";
inline constexpr std::string_view kAssistantIdPrefix = "velmora-ai-";
inline constexpr std::string_view kAssistantProviders[] = {"anthropic", "openai"};

// Which owner a secret belongs to; the store keeps the two apart.
enum class SecretKind { connection, assistant };

// The credential store as the connector needs it: one secret per (kind, id).
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual Connected<std::optional<std::string>> read(SecretKind kind, std::string_view id) = 0;
  virtual Connected<void> write(SecretKind kind, std::string_view id, std::string_view secret) = 0;
  // Removing an absent secret succeeds.
  virtual Connected<void> remove(SecretKind kind, std::string_view id) = 0;
};

// The Secret Service over libsecret, service "Velmora connections", account = the id.
std::shared_ptr<SecretStore> system_secret_store();

struct ConnectorState {
  std::mutex store_mutex;  // held for every read, write and removal of "connections.json"
  std::filesystem::path data_folder;
  std::shared_ptr<SecretStore> secrets;
  HttpClientOptions client_options;

  std::mutex client_mutex;
  std::shared_ptr<HttpClient> client;  // built by the first remote-file command
};

Connected<ConnectorContext> connector_client(ConnectorState& state, const ConnectorTarget& target,
                                             CancelFlag cancel = {});

Connected<std::optional<std::string>> load_connections(ConnectorState& state);
Connected<void> save_connections(ConnectorState& state, std::string_view json_text);

// The connection list as stored: compact, keys in ascending byte order, a repeated key's last
// value, and no secret: every key spelled "password" or "token" in any letter case is dropped at
// any depth, and every `auth` object keeps only `kind` and `username`.
std::string stored_connection_records(const platform::json::Value& value);

// Accepts only the two id forms, 1 to 64 of A-Z, a-z, 0-9, "-" and "_": a connection id "c-…",
// or "velmora-ai-" + a provider. Fails with kind invalid, "invalid connection id {}".
Connected<SecretKind> secret_entry(std::string_view id);
Connected<std::optional<std::string>> read_secret(ConnectorState& state, std::string_view id);
Connected<void> write_secret(ConnectorState& state, std::string_view id, std::string_view secret);
Connected<void> delete_secret(ConnectorState& state, std::string_view id);

}  // namespace norva::common
