#pragma once
// Sheet and workbook protection: the salt under a password hash of the six protection commands.

#include <optional>
#include <string_view>

#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/model_sheet/protection_json.hpp"
#include "norva/platform/bytes.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {

inline constexpr std::size_t kProtectionSaltBytes = 16;

// The page's salt when it decodes as standard base64 to at least one byte; otherwise 16 fresh
// bytes from the operating system. A salt derived from the password or the scope would make
// equal passwords give equal stored hashes.
CoreResult<platform::Bytes> protection_salt(std::optional<std::string_view> salt_text);

}  // namespace norva::core
