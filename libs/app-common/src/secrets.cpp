// Secrets in the Secret Service (GNOME Keyring, KWallet) through libsecret. Each secret is one
// item of service "Velmora connections" whose account is the id; its owner kind is an attribute
// of its own, so a connection id can never name the assistant's key or the other way round.

#include <libsecret/secret.h>

#include "norva/common/connector_store.hpp"

namespace norva::common {
namespace {

// The flag makes libsecret match items by the attributes alone and not by the schema name. The
// entry with a null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.velmora.Norva.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"owner", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// This text is stored with each item and is part of every lookup, so changing it would make
// existing secrets impossible to find.
const char* owner_name(SecretKind kind) {
  return kind == SecretKind::connection ? "connection" : "assistant";
}

// Takes ownership of error and frees it, so the caller must not use it afterwards. The message is
// copied first, and null is accepted.
ConnectorError store_failure(GError* error) {
  std::string message = "Platform secure storage failure: ";
  message += error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return {ConnectorErrorKind::storage, std::nullopt, std::move(message)};
}

// Each call blocks until the secret service answers. Service, account and owner together identify
// an item and must be passed alike in all three methods. The attribute list is variadic, so each
// one has to end with nullptr.
class LibsecretStore final : public SecretStore {
 public:
  Connected<std::optional<std::string>> read(SecretKind kind, std::string_view id) override {
    const std::string account(id);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service",
                                                kSecretService.data(), "account", account.c_str(),
                                                "owner", owner_name(kind), nullptr);
    // A null secret can mean a failure or a missing item; only the error tells them apart, so it
    // is checked first.
    if (error != nullptr) return std::unexpected(store_failure(error));
    if (secret == nullptr) return std::optional<std::string>{};
    std::string text(secret);
    // Memory from a lookup has to go back through this function, once the text has been copied.
    secret_password_free(secret);
    return std::optional<std::string>(std::move(text));
  }

  Connected<void> write(SecretKind kind, std::string_view id, std::string_view secret) override {
    const std::string account(id);
    const std::string text(secret);
    const std::string label = std::string(kSecretService) + ": " + account;
    GError* error = nullptr;
    // Storing under attributes that already exist replaces that item, so an id keeps one secret
    // per owner kind. The label is only for display and takes no part in lookups.
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &error,
        "service", kSecretService.data(), "account", account.c_str(), "owner", owner_name(kind),
        nullptr);
    if (!stored || error != nullptr) return std::unexpected(store_failure(error));
    return {};
  }

  Connected<void> remove(SecretKind kind, std::string_view id) override {
    const std::string account(id);
    GError* error = nullptr;
    // The return value is false when nothing matched, which is not a failure here: deleting an
    // absent secret succeeds, and only error counts.
    secret_password_clear_sync(schema(), nullptr, &error, "service", kSecretService.data(),
                               "account", account.c_str(), "owner", owner_name(kind), nullptr);
    if (error != nullptr) return std::unexpected(store_failure(error));
    return {};
  }
};

}  // namespace

std::shared_ptr<SecretStore> system_secret_store() {
  return std::make_shared<LibsecretStore>();
}

}  // namespace norva::common
