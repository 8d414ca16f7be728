#pragma once
// The work of the twelve connector commands once the shell has read their arguments: each runs
// one WebDAV operation, store operation or credential call and gives its reply as JSON text, or
// a ConnectorError.

#include <optional>
#include <string>
#include <string_view>

#include "norva/common/connector.hpp"
#include "norva/common/connector_store.hpp"

namespace norva::common {

inline constexpr std::string_view kConnectorCommandNames[] = {
    "connector_list",        "connector_stat",       "connector_read",
    "connector_write",       "connector_mkdir",      "connector_delete",
    "connector_rename",      "connector_store_load", "connector_store_save",
    "connector_secret_get",  "connector_secret_set", "connector_secret_delete"};

Connected<std::string> connector_list(ConnectorState& state, const ConnectorTarget& target,
                                      std::string_view path, const CancelFlag& cancel = {});
Connected<std::string> connector_stat(ConnectorState& state, const ConnectorTarget& target,
                                      std::string_view path, const CancelFlag& cancel = {});
Connected<std::string> connector_read(ConnectorState& state, const ConnectorTarget& target,
                                      std::string_view path, const CancelFlag& cancel = {});
// The calls that go to a server end early, with kind cancelled, once `cancel` is set.
// `bytes_base64` is decoded before the connection is looked at.
Connected<std::string> connector_write(ConnectorState& state, const ConnectorTarget& target,
                                       std::string_view path, std::string_view bytes_base64,
                                       const std::optional<std::string>& if_match,
                                       bool if_none_match, const CancelFlag& cancel = {});
Connected<std::string> connector_mkdir(ConnectorState& state, const ConnectorTarget& target,
                                       std::string_view path, const CancelFlag& cancel = {});
Connected<std::string> connector_delete(ConnectorState& state, const ConnectorTarget& target,
                                        std::string_view path, const CancelFlag& cancel = {});
Connected<std::string> connector_rename(ConnectorState& state, const ConnectorTarget& target,
                                        std::string_view from, std::string_view to, bool overwrite,
                                        const CancelFlag& cancel = {});
Connected<std::string> connector_store_load(ConnectorState& state);
Connected<std::string> connector_store_save(ConnectorState& state, std::string_view json_text);
Connected<std::string> connector_secret_get(ConnectorState& state, std::string_view id);
Connected<std::string> connector_secret_set(ConnectorState& state, std::string_view id,
                                            std::string_view secret);
Connected<std::string> connector_secret_delete(ConnectorState& state, std::string_view id);

}  // namespace norva::common
