/*
 * Runs each command in the same shape: get a context or use the store, make one call, and turn its
 * result into JSON text. `reply` and `null_reply` do the last step and pass an error on unchanged,
 * so the kind and status set further down reach the caller. The remote-file commands ask
 * `connector_client` for a context on every call, with the call's cancel flag; the store and
 * secret commands take no target and cannot be cancelled.
 */
#include "norva/common/connector_commands.hpp"

#include "norva/common/webdav.hpp"
#include "norva/platform/base64.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::common {
namespace {

const std::string kNull = "null";

std::string json_text(std::string_view text) {
  std::string out;
  // Two more bytes for the quotes; text that needs escapes grows the string further.
  out.reserve(text.size() + 2);
  platform::json::append_string(out, text);
  return out;
}

// Absent text becomes null, while present but empty text becomes a pair of quotes, so the page can
// tell the two apart.
std::string optional_text(const std::optional<std::string>& text) {
  return text ? json_text(*text) : kNull;
}

// `write` runs only on success and is handed the value still held in `result`; the writers used
// here take it by reference, so a long entry list is not copied.
template <class T, class Write>
Connected<std::string> reply(Connected<T> result, Write write) {
  if (!result) return std::unexpected(std::move(result.error()));
  return write(*result);
}

// For operations with nothing to return: success is the JSON text null, not an empty string, which
// would not parse as JSON.
Connected<std::string> null_reply(Connected<void> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return kNull;
}

}  // namespace

Connected<std::string> connector_list(ConnectorState& state, const ConnectorTarget& target,
                                      std::string_view path, const CancelFlag& cancel) {
  auto context = connector_client(state, target, cancel);
  if (!context) return std::unexpected(std::move(context.error()));
  return reply(webdav_list(*context, path), serialize_entry_list_reply);
}

Connected<std::string> connector_stat(ConnectorState& state, const ConnectorTarget& target,
                                      std::string_view path, const CancelFlag& cancel) {
  auto context = connector_client(state, target, cancel);
  if (!context) return std::unexpected(std::move(context.error()));
  return reply(webdav_stat(*context, path), serialize_entry_reply);
}

Connected<std::string> connector_read(ConnectorState& state, const ConnectorTarget& target,
                                      std::string_view path, const CancelFlag& cancel) {
  auto context = connector_client(state, target, cancel);
  if (!context) return std::unexpected(std::move(context.error()));
  auto file = webdav_read(*context, path);
  if (!file) return std::unexpected(std::move(file.error()));
  // The bytes are read before the tag is moved out, and that move leaves `file->bytes` untouched
  // for the release below.
  ConnectorReadResult result{platform::base64_encode(platform::as_bytes(file->bytes)),
                             std::move(file->etag)};
  // Base64 makes 4 characters of every 3 bytes, and `to_json` copies that text once more. Letting
  // go of the raw bytes first keeps a large file from being held in three forms at once.
  file->bytes.clear();
  file->bytes.shrink_to_fit();
  return to_json(result);
}

Connected<std::string> connector_write(ConnectorState& state, const ConnectorTarget& target,
                                       std::string_view path, std::string_view bytes_base64,
                                       const std::optional<std::string>& if_match,
                                       bool if_none_match, const CancelFlag& cancel) {
  // The decoded bytes must live until the upload returns, because `content` below is only a view
  // of them.
  auto bytes = platform::base64_decode(bytes_base64);
  if (!bytes) {
    return std::unexpected(ConnectorError{ConnectorErrorKind::invalid, std::nullopt,
                                          "invalid base64: " + bytes.error().message()});
  }
  auto context = connector_client(state, target, cancel);
  if (!context) return std::unexpected(std::move(context.error()));
  const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Replies with the new entity tag, or null when the write succeeded without one; null is
  // therefore no sign of failure. Both conditions are handed on as given, without a check here
  // that only one is set.
  return reply(webdav_write(*context, path, content, if_match, if_none_match), optional_text);
}

Connected<std::string> connector_mkdir(ConnectorState& state, const ConnectorTarget& target,
                                       std::string_view path, const CancelFlag& cancel) {
  auto context = connector_client(state, target, cancel);
  if (!context) return std::unexpected(std::move(context.error()));
  return null_reply(webdav_mkcol(*context, path));
}

Connected<std::string> connector_delete(ConnectorState& state, const ConnectorTarget& target,
                                        std::string_view path, const CancelFlag& cancel) {
  auto context = connector_client(state, target, cancel);
  if (!context) return std::unexpected(std::move(context.error()));
  return null_reply(webdav_delete(*context, path));
}

Connected<std::string> connector_rename(ConnectorState& state, const ConnectorTarget& target,
                                        std::string_view from, std::string_view to, bool overwrite,
                                        const CancelFlag& cancel) {
  auto context = connector_client(state, target, cancel);
  if (!context) return std::unexpected(std::move(context.error()));
  // Both paths are read under the one context, so a rename stays within a single connection.
  return null_reply(webdav_move(*context, from, to, overwrite));
}

Connected<std::string> connector_store_load(ConnectorState& state) {
  // The stored list goes out as a JSON string that itself holds JSON, so the page parses twice;
  // null means that nothing is stored.
  return reply(load_connections(state), optional_text);
}

Connected<std::string> connector_store_save(ConnectorState& state, std::string_view json_text) {
  return null_reply(save_connections(state, json_text));
}

Connected<std::string> connector_secret_get(ConnectorState& state, std::string_view id) {
  // A secret that does not exist is a success with null, not an error.
  return reply(read_secret(state, id), optional_text);
}

Connected<std::string> connector_secret_set(ConnectorState& state, std::string_view id,
                                            std::string_view secret) {
  // The reply is null, so the secret is not echoed back.
  return null_reply(write_secret(state, id, secret));
}

Connected<std::string> connector_secret_delete(ConnectorState& state, std::string_view id) {
  // Removing an absent secret counts as success under the `SecretStore` contract, so repeating the
  // command does no harm.
  return null_reply(delete_secret(state, id));
}

}  // namespace norva::common
