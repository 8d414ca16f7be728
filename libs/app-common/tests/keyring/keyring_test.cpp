#include <gtest/gtest.h>

#include <string>

#include "norva/common/connector_store.hpp"

namespace norva::common {
namespace {

class Keyring : public ::testing::Test {
 protected:
  Keyring() { state_.secrets = system_secret_store(); }
  ConnectorState state_;
};

// Expects c-one to be absent at the start. A missing secret reads as an empty optional, not an
// error, and deleting it also succeeds. A second write replaces the value, and the text includes
// characters outside ASCII to show that it survives the round trip.
TEST_F(Keyring, SecretsAreSetReadAndDeleted) {
  const std::string secret = "p\u00e4ss \U0001F511 word";
  EXPECT_EQ(*read_secret(state_, "c-one"), std::nullopt);
  EXPECT_TRUE(delete_secret(state_, "c-one").has_value());
  ASSERT_TRUE(write_secret(state_, "c-one", secret).has_value());
  EXPECT_EQ(*read_secret(state_, "c-one"), secret);
  ASSERT_TRUE(write_secret(state_, "c-one", "replaced").has_value());
  EXPECT_EQ(*read_secret(state_, "c-one"), "replaced");

  // The assistant's keys live apart from connection secrets.
  ASSERT_TRUE(write_secret(state_, "velmora-ai-openai", "sk-1").has_value());
  EXPECT_EQ(*read_secret(state_, "velmora-ai-openai"), "sk-1");
  EXPECT_EQ(*read_secret(state_, "c-one"), "replaced");

  ASSERT_TRUE(delete_secret(state_, "c-one").has_value());
  EXPECT_EQ(*read_secret(state_, "c-one"), std::nullopt);
  EXPECT_EQ(*read_secret(state_, "velmora-ai-openai"), "sk-1");
}

TEST_F(Keyring, IdsAndSizesAreChecked) {
  // A connection id is "c-" followed by 1 to 62 characters, without dots or spaces. With 63 it is
  // refused, and the check further down shows that 62 still passes. The assistant prefix alone is
  // not enough either: an unknown ending is refused.
  for (const std::string& id : {std::string(""), std::string("c-"), "c-" + std::string(63, 'a'),
                                std::string("c-a.b"), std::string("c-a b"),
                                std::string("velmora-ai-other"), std::string("plain")}) {
    auto read = read_secret(state_, id);
    ASSERT_FALSE(read.has_value()) << id;
    EXPECT_EQ(read.error(), (ConnectorError{ConnectorErrorKind::invalid, std::nullopt,
                                            "invalid connection id " + id}));
  }
  EXPECT_TRUE(read_secret(state_, "c-" + std::string(62, 'a')).has_value());

  // The limit counts bytes of UTF-16: 1281 ASCII characters take 2562 bytes, just over 2560.
  auto too_long = write_secret(state_, "c-big", std::string(1281, 'x'));
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(),
            (ConnectorError{ConnectorErrorKind::storage, std::nullopt,
                            "Attribute 'password encoded as UTF-16' is longer than platform "
                            "limit of 2560 chars"}));
  // 640 characters outside the Basic Multilingual Plane take 1,280 code units.
  std::string astral;
  for (int i = 0; i < 640; ++i) astral += "\U0001F511";
  ASSERT_TRUE(write_secret(state_, "c-big", astral).has_value());
  EXPECT_EQ(*read_secret(state_, "c-big"), astral);
  // The 640 characters fill the limit exactly, at 1280 units of two bytes, so a single extra
  // letter must fail.
  EXPECT_FALSE(write_secret(state_, "c-big", astral + "x").has_value());
}

}  // namespace
}  // namespace norva::common
