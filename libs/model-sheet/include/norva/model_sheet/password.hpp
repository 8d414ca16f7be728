#pragma once
// Password hashes of sheet and workbook protection: the salted, iterated hash of ECMA-376
// (sheetProtection / workbookProtection) and the 16-bit legacy hash of older files.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "norva/model_sheet/protection.hpp"
#include "norva/platform/bytes.hpp"

namespace norva::model {

// Rounds of every hash made here.
inline constexpr std::uint32_t protection_spin_count = 100'000;
// A stored hash that asks for more rounds is not verified: a file's 4,294,967,295 would hold the
// program for hours. Ten million rounds take a few seconds.
inline constexpr std::uint32_t max_verify_spin_count = 10'000'000;

enum class PasswordError : std::uint8_t { spin_count_too_large };
// "the password hash asks for too many rounds"
std::string_view message(PasswordError error);

// An empty password gives no password; any other a SHA-512 hash with `protection_spin_count`.
Password hash_protection_password(std::string_view password, platform::ByteView salt);
HashedPassword make_hashed_password(std::string_view password, platform::ByteView salt,
                                    std::uint32_t spin_count);
// The 16-bit legacy hash of a password; 0xCE4B for the empty one.
std::uint16_t legacy_password_hash(std::string_view password);

// Whether the typed password opens the protection. A hashed form alone decides when present; its
// algorithm is SHA-512, SHA-384, SHA-256, SHA-1 or MD5 (with or without the hyphen, any ASCII
// case); an unknown algorithm or a hash or salt that is not base64 never opens. Refused when the
// stored spin count is above `max_verify_spin_count`.
std::expected<bool, PasswordError> verify_protection_password(const Password& stored,
                                                              std::string_view typed);

}  // namespace norva::model
