#include "norva/core/protection.hpp"

#include "norva/platform/base64.hpp"
#include "norva/platform/hash.hpp"

namespace norva::core {

CoreResult<platform::Bytes> protection_salt(std::optional<std::string_view> salt_text) {
  if (salt_text) {
    auto decoded = platform::base64_decode(*salt_text);
    if (decoded && decoded->size() >= kProtectionSaltBytes) return std::move(*decoded);
  }
  auto fresh = platform::random_bytes(kProtectionSaltBytes);
  if (!fresh) {
    return std::unexpected(CoreError::Internal{std::string(platform::message(fresh.error()))});
  }
  return std::move(*fresh);
}

}  // namespace norva::core
