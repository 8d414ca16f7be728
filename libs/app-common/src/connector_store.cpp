/*
 * Keeps the connection records as one JSON file without their secrets, hands out the secrets by id
 * through a separate store, and builds the HTTP client on first use. Loading and saving hold
 * store_mutex for the whole file operation, so neither sees the other's half-done work;
 * client_mutex guards only the client pointer. Saved text is parsed, rewritten in a fixed key
 * order with secret fields left out, and then stored. Reading, writing and deleting a secret first
 * pass the id through secret_entry, whose SecretKind goes to the store with the id. Failures come
 * back as ConnectorError values.
 */
#include "norva/common/connector_store.hpp"

#include <algorithm>
#include <vector>

#include "norva/common/session.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::common {
namespace {

namespace json = platform::json;

ConnectorError storage(const StoreError& error) {
  return {ConnectorErrorKind::storage, std::nullopt, store_error_display(error)};
}

// Compares whole keys without regard to case, so "Password" and "TOKEN" match but "password_hint"
// does not.
bool is_secret_key(std::string_view key) {
  return platform::ascii::iequals(key, "password") || platform::ascii::iequals(key, "token");
}

// Secret keys are dropped at every depth, and auth_object adds an allowlist for the object
// directly under an "auth" key. For example
// {"auth":{"username":"u","kind":"basic","password":"p","realm":"r"}} is written as
// {"auth":{"kind":"basic","username":"u"}}: "password" falls to the secret check, "realm" to the
// allowlist.
void write_records(json::Writer& writer, const json::Value& value, bool auth_object) {
  switch (value.kind()) {
    case json::Kind::array:
      writer.begin_array();
      for (const json::Value& item : value.items()) write_records(writer, item, false);
      writer.end_array();
      return;
    case json::Kind::object: {
      // The last of a repeated key wins; keys come out in byte order.
      std::vector<const json::Member*> members;
      for (const json::Member& member : value.members()) members.push_back(&member);
      // The sort must be stable: equal keys stay in document order, so the last one of a run is
      // also the last one in the input.
      std::stable_sort(members.begin(), members.end(),
                       [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
      writer.begin_object();
      for (std::size_t at = 0; at < members.size(); ++at) {
        const json::Member& member = *members[at];
        // Skips a key when the same key follows it, so {"a":1,"a":2} comes out as {"a":2}.
        if (at + 1 < members.size() && members[at + 1]->key == member.key) continue;
        if (is_secret_key(member.key)) continue;
        if (auth_object && member.key != "kind" && member.key != "username") continue;
        writer.key(member.key);
        write_records(writer, member.value,
                      member.key == "auth" && member.value.kind() == json::Kind::object);
      }
      writer.end_object();
      return;
    }
    case json::Kind::floating:
      writer.number(value.as_double());
      return;
    default:
      // Arrays and objects never get here, so no nested key can reach the output without the
      // checks above.
      writer.value_tree(value);
      return;
  }
}

}  // namespace

Connected<ConnectorContext> connector_client(ConnectorState& state, const ConnectorTarget& target,
                                             CancelFlag cancel) {
  std::shared_ptr<HttpClient> client;
  {
    std::lock_guard lock(state.client_mutex);
    client = state.client;
  }
  if (!client) {
    // Built without holding the mutex, so two first callers may both build a client. The second
    // lock below keeps whichever was stored first and both callers use that one. A failed build
    // stores nothing, so the next call tries again.
    auto built = build_http_client(state.client_options);
    if (!built) return std::unexpected(std::move(built.error()));
    std::lock_guard lock(state.client_mutex);
    if (!state.client) state.client = std::move(*built);
    client = state.client;
  }
  auto context = connector_context(std::move(client), target);
  if (context) context->cancel = std::move(cancel);
  return context;
}

// An empty optional means that there is no file yet, which is not an error.
Connected<std::optional<std::string>> load_connections(ConnectorState& state) {
  std::lock_guard lock(state.store_mutex);
  auto text = read_store_file(state.data_folder, kConnectionsFileName);
  if (!text) return std::unexpected(storage(text.error()));
  return std::move(*text);
}

std::string stored_connection_records(const json::Value& value) {
  std::string out;
  json::Writer writer(out);
  write_records(writer, value, false);
  return out;
}

Connected<void> save_connections(ConnectorState& state, std::string_view json_text) {
  std::lock_guard lock(state.store_mutex);
  std::string_view trimmed = json_text;
  while (!trimmed.empty() && platform::ascii::is_space(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && platform::ascii::is_space(trimmed.back())) trimmed.remove_suffix(1);
  // Blank text or a bare null means "no records" and removes the file; removing a file that is
  // already absent also succeeds.
  if (trimmed.empty() || trimmed == "null") {
    if (auto removed = remove_store_file(state.data_folder, kConnectionsFileName); !removed) {
      return std::unexpected(storage(removed.error()));
    }
    return {};
  }
  // Parsing comes before any write, so malformed text leaves the stored file as it was.
  auto document = json::parse(trimmed);
  if (!document) {
    return std::unexpected(ConnectorError{ConnectorErrorKind::invalid, std::nullopt,
                                          "invalid records: " + document.error().text()});
  }
  const std::string records = stored_connection_records(document->root());
  if (auto written = write_store_file(state.data_folder, kConnectionsFileName, records);
      !written) {
    return std::unexpected(storage(written.error()));
  }
  return {};
}

// Decides from the id alone which kind of secret it names. A connection id needs at least one
// character after its prefix; an assistant id must end in exactly one of the known providers.
// Anything else is refused before a store is touched.
Connected<SecretKind> secret_entry(std::string_view id) {
  const bool valid_chars = is_valid_store_id(id);
  if (valid_chars && id.starts_with(kConnectionIdPrefix) && id.size() > kConnectionIdPrefix.size()) {
    return SecretKind::connection;
  }
  if (valid_chars && id.starts_with(kAssistantIdPrefix)) {
    const std::string_view provider = id.substr(kAssistantIdPrefix.size());
    for (std::string_view known : kAssistantProviders) {
      if (provider == known) return SecretKind::assistant;
    }
  }
  return std::unexpected(
      ConnectorError{ConnectorErrorKind::invalid, std::nullopt, "invalid connection id " + std::string(id)});
}

Connected<SecretStore*> secret_store(ConnectorState& state) {
  if (!state.secrets) {
    return std::unexpected(ConnectorError{ConnectorErrorKind::storage, std::nullopt,
                                          "no credential store is available"});
  }
  // The pointer is borrowed: state keeps ownership, so it must not outlive state.secrets.
  return state.secrets.get();
}

Connected<std::optional<std::string>> read_secret(ConnectorState& state, std::string_view id) {
  auto kind = secret_entry(id);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto store = secret_store(state);
  if (!store) return std::unexpected(std::move(store.error()));
  return (*store)->read(*kind, id);
}

Connected<void> write_secret(ConnectorState& state, std::string_view id, std::string_view secret) {
  auto kind = secret_entry(id);
  if (!kind) return std::unexpected(std::move(kind.error()));
  // Counts two bytes for each UTF-16 unit: "abc" takes 6 bytes, and one character outside the
  // basic plane takes 4. The check precedes the store lookup, so an oversized secret gets this
  // error even when there is no store.
  if (platform::utf16_length(secret) * 2 > kMaxSecretUtf16Bytes) {
    return std::unexpected(ConnectorError{
        ConnectorErrorKind::storage, std::nullopt,
        "Attribute 'password encoded as UTF-16' is longer than platform limit of " +
            std::to_string(kMaxSecretUtf16Bytes) + " chars"});
  }
  auto store = secret_store(state);
  if (!store) return std::unexpected(std::move(store.error()));
  return (*store)->write(*kind, id, secret);
}

Connected<void> delete_secret(ConnectorState& state, std::string_view id) {
  auto kind = secret_entry(id);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto store = secret_store(state);
  if (!store) return std::unexpected(std::move(store.error()));
  return (*store)->remove(*kind, id);
}

}  // namespace norva::common
