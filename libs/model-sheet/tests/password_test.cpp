/*
 * Checks passwords against their stored forms: the iterated hash with algorithm name, salt and
 * spin count, and the older 16-bit legacy hash. A table of known hashes drives the tests, and
 * hashed() wraps its entries as stored passwords. Verification has three outcomes, match, no match
 * or an error, so the results are compared with true, false or an unexpected value instead of
 * being tested as plain conditions.
 */
#include "norva/model_sheet/password.hpp"

#include <gtest/gtest.h>

#include "norva/platform/base64.hpp"

namespace norva::model {
namespace {

// Salt 00 01 .. 0F; hashes computed with Python's hashlib, not with this code's SHA.
constexpr std::string_view salt_text = "AAECAwQFBgcICQoLDA0ODw==";

platform::Bytes salt() {
  return *platform::base64_decode(salt_text);
}

// Builds a stored password with the iterated form alone. The salt stays base64 text, as it is
// stored, so verification has to decode it itself.
Password hashed(std::string_view algorithm, std::string_view hash, std::uint32_t spins) {
  return {.legacy = std::nullopt,
          .hashed = HashedPassword{std::string(algorithm), std::string(hash),
                                   std::string(salt_text), spins}};
}

struct Vector {
  std::string_view algorithm;
  std::string_view password;
  std::uint32_t spins;
  std::string_view hash;
};

// Other tests pick entries by position: index 0 for the default algorithm and index 4 for a cheap
// SHA-256 with 7 rounds, so new entries belong at the end. The spellings "sha512" and "SHA384"
// show that case and the hyphen do not matter. The non-ASCII passwords pin down how text becomes
// bytes before hashing, and the entry with 0 spins covers a hash without extra rounds.
constexpr Vector vectors[] = {
    {"SHA-512", "test", 100000,
     "kdzmKvUf75HfA139bmknTx3jS5fWiutEA6RBGAszO6u8TWVHxbvj+mCzRnoOrXQhYGnJ5tcghBKAX1PBRLZdtg=="},
    {"SHA-512", "Test", 100000,
     "sDhq8wkM/R/vsi269an2MUQ0I5UNZhslhVeTrl+/aqNxfnRM3V8udwpkTf54H9N2s3qHhvLWA/gZJT4AYWo1tw=="},
    {"sha512", "", 0,
     "2qKVvu1OLulMJAFbVq9ia08h759E8rPUD8QckJAKa/G0hnxDxXzaVNG2/Uhps/I87V4Lo8BdCxaA307H0HYkAw=="},
    {"SHA384", "pässwörd", 1000,
     "QDBMwvq6Sd3MpgaZK5ZbI0dGqE89S4ArWD60SLAZ3f088cYt1hLetbZQhwH/2J7W"},
    {"SHA-256", "€uro", 7, "b51lDCMPoPQoJKwJwh+5uVr1drto2I8q/2KQRZsMRU8="},
    {"SHA-1", "abc", 50000, "sIqQ3YFvxLHOOEzkk4/c8wBwA0g="},
    {"md5", "abc", 50000, "nK1ptGZGKwiownosWzavwg=="},
    {"SHA-512", "😀", 3,
     "ckNXgwz72IodSK4NLiyQvC2x8XxsDQxlII775ZUsGEKpPekJBch1ATdmlkfS1jwe4ICsXgFq0NvF1cOAqgmifg=="},
};

TEST(ProtectionPassword, IteratedHashesMatchAnIndependentImplementation) {
  for (const Vector& v : vectors) {
    const Password stored = hashed(v.algorithm, v.hash, v.spins);
    // The result must hold a value and that value must be true. An error would equal neither true
    // here nor false on the next line.
    EXPECT_EQ(verify_protection_password(stored, v.password), true) << v.algorithm << v.password;
    EXPECT_EQ(verify_protection_password(stored, std::string(v.password) + "x"), false);
  }
  // With the same salt and spin count, creating a hash must reproduce entry 0 exactly, which ties
  // the creating side to the same outside values as the verifying side.
  const HashedPassword made = make_hashed_password("test", salt(), 100000);
  EXPECT_EQ(made.algorithm_name, "SHA-512");
  EXPECT_EQ(made.hash_value, vectors[0].hash);
  EXPECT_EQ(made.salt_value, salt_text);
  EXPECT_EQ(made.spin_count, 100000u);
}

TEST(ProtectionPassword, NewHashesAndAbsentPasswords) {
  // An empty password yields no stored form at all, and a password with no stored form accepts
  // whatever text is offered, as the next checks show.
  EXPECT_FALSE(hash_protection_password("", salt()).is_set());
  const Password none;
  EXPECT_EQ(verify_protection_password(none, ""), true);
  EXPECT_EQ(verify_protection_password(none, "anything"), true);

  const Password made = hash_protection_password("test", salt());
  ASSERT_TRUE(made.hashed);
  EXPECT_FALSE(made.legacy);
  EXPECT_EQ(made.hashed->spin_count, protection_spin_count);
  EXPECT_EQ(verify_protection_password(made, "test"), true);
  EXPECT_EQ(verify_protection_password(made, "TEST"), false);
}

TEST(ProtectionPassword, StoredFormsThatNeverOpen) {
  const Vector& v = vectors[4];
  // An unsupported algorithm name counts as a password that does not match, not as an error.
  for (std::string_view algorithm : {"SHA-3", "SHA-224", "RIPEMD-160", ""}) {
    EXPECT_EQ(verify_protection_password(hashed(algorithm, v.hash, v.spins), v.password), false);
  }
  Password bad_hash = hashed(v.algorithm, "not base64!", v.spins);
  EXPECT_EQ(verify_protection_password(bad_hash, v.password), false);
  Password bad_salt = hashed(v.algorithm, v.hash, v.spins);
  // "Dw==" and "Dx==" both carry the byte 0F and differ in the four unused bits, 0000 against
  // 0001. A lenient decoder would get the right salt and accept the password, so the false result
  // shows that decoding is strict.
  bad_salt.hashed->salt_value = "AAECAwQFBgcICQoLDA0ODx==";  // non-canonical padding
  EXPECT_EQ(verify_protection_password(bad_salt, v.password), false);
  // White space around the stored texts is trimmed.
  Password spaced = hashed(v.algorithm, std::string(" ") + std::string(v.hash) + "\n", v.spins);
  EXPECT_EQ(verify_protection_password(spaced, v.password), true);
}

TEST(ProtectionPassword, HugeSpinCountsAreRefusedNotRun) {
  // This is the largest 32-bit count. The refusal is an error of its own, so a caller can tell it
  // from a wrong password, and the stored count is neither clamped nor changed.
  Password stored = hashed("SHA-512", vectors[0].hash, 4'294'967'295u);
  EXPECT_EQ(verify_protection_password(stored, "test"),
            std::unexpected(PasswordError::spin_count_too_large));
  EXPECT_EQ(stored.hashed->spin_count, 4'294'967'295u);
  EXPECT_EQ(message(PasswordError::spin_count_too_large),
            "the password hash asks for too many rounds");
}

TEST(ProtectionPassword, LegacyHash) {
  // Expected values from the classic 15-bit rotating form, which agrees up to 15 characters.
  struct Case {
    std::string_view password;
    std::uint16_t hash;
  };
  // In the classic form "a" is 0x61, rotated left by one to 0xC2, XORed with the length 1 to 0xC3
  // and with 0xCE4B to 0xCE88. The empty password leaves 0xCE4B itself.
  for (const Case& c :
       {Case{"", 0xCE4B}, Case{"test", 0xCBEB}, Case{"a", 0xCE88}, Case{"password", 0x83AF}}) {
    EXPECT_EQ(legacy_password_hash(c.password), c.hash) << c.password;
  }
  // Past 31 characters every further character shifts by 31.
  EXPECT_EQ(legacy_password_hash("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ"), 0xC8D3);

  const Password legacy{.legacy = 0xCBEB, .hashed = std::nullopt};
  EXPECT_EQ(verify_protection_password(legacy, "test"), true);
  EXPECT_EQ(verify_protection_password(legacy, "tesT"), false);
  // The hashed form decides alone when both are present.
  Password both = hashed("SHA-256", vectors[4].hash, vectors[4].spins);
  // The legacy value alone would accept "test", as shown above. The iterated hash belongs to
  // another password, so "test" is refused and there is no fallback.
  both.legacy = 0xCBEB;
  EXPECT_EQ(verify_protection_password(both, "test"), false);
  EXPECT_EQ(verify_protection_password(both, vectors[4].password), true);
}

}  // namespace
}  // namespace norva::model
