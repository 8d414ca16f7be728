/*
 * Computes SHA-2 digests through OpenSSL's EVP interface, either in one call or piece by piece,
 * and draws random bytes from its generator. Both digest paths run the same start, feed and finish
 * steps on a context: the one-shot path reuses one context per thread, while a Hasher owns its
 * own. Digest failures throw; random_bytes returns its errors as values.
 */
#include "norva/platform/hash.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace norva::platform {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using ContextPtr = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// OpenSSL's failures here mean an exhausted or broken library, never bad input.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(what);
}

// Fetched once: an explicit fetch spares the per-call provider lookup of EVP_sha512() and the
// like, which costs more than hashing a short input.
const EVP_MD* digest_method(HashAlgorithm algorithm) {
  // The enumerator's value is the index, so the order here must follow that of HashAlgorithm. If a
  // fetch fails, the throw leaves the static uninitialized and the next call tries again.
  static const std::array<EVP_MD*, 3> methods = [] {
    std::array<EVP_MD*, 3> fetched = {EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                      EVP_MD_fetch(nullptr, "SHA384", nullptr),
                                      EVP_MD_fetch(nullptr, "SHA512", nullptr)};
    for (const EVP_MD* method : fetched) {
      if (method == nullptr) fail("SHA-2 digests are unavailable");
    }
    return fetched;
  }();
  return methods[static_cast<std::size_t>(algorithm)];
}

ContextPtr new_context() {
  ContextPtr context(EVP_MD_CTX_new());
  if (!context) fail("cannot allocate a digest context");
  return context;
}

// Also resets a context that was used before, which both hash and Hasher::finish rely on.
void start(EVP_MD_CTX* context, HashAlgorithm algorithm) {
  if (EVP_DigestInit_ex2(context, digest_method(algorithm), nullptr) != 1) {
    fail("cannot start a digest");
  }
}

void feed(EVP_MD_CTX* context, ByteView data) {
  if (EVP_DigestUpdate(context, data.data(), data.size()) != 1) fail("cannot update a digest");
}

Digest finish_digest(EVP_MD_CTX* context) {
  Digest digest;
  unsigned int size = 0;
  // OpenSSL isn't told how much room there is: the buffer must hold the longest digest, 64 bytes
  // for SHA-512.
  if (EVP_DigestFinal_ex(context, digest.bytes.data(), &size) != 1) {
    fail("cannot finish a digest");
  }
  digest.size = size;
  return digest;
}

}  // namespace

std::size_t digest_size(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::sha256:
      return 32;
    case HashAlgorithm::sha384:
      return 48;
    case HashAlgorithm::sha512:
      return 64;
  }
  return 0;
}

Digest hash(HashAlgorithm algorithm, ByteView data) {
  // Kept per thread, so calls need neither a lock nor an allocation; a digest left half done by a
  // throw is dropped at the next start.
  thread_local const ContextPtr context = new_context();
  start(context.get(), algorithm);
  feed(context.get(), data);
  return finish_digest(context.get());
}

struct Hasher::Context {
  ContextPtr handle;
};

Hasher::Hasher(HashAlgorithm algorithm)
    : algorithm_(algorithm), context_(new Context{new_context()}) {
  start(context_->handle.get(), algorithm_);
}

// Defaulted here, where Context is a complete type, as destroying one requires.
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

Hasher& Hasher::update(ByteView data) {
  feed(context_->handle.get(), data);
  return *this;
}

Digest Hasher::finish() {
  Digest digest = finish_digest(context_->handle.get());
  // Restarted at once, so the object can take another message with the same algorithm.
  start(context_->handle.get(), algorithm_);
  return digest;
}

std::string_view message(RandomError error) {
  switch (error) {
    case RandomError::too_many:
      return "too many random bytes requested";
    case RandomError::unavailable:
      return "random bytes are unavailable";
  }
  return "random bytes are unavailable";
}

std::expected<Bytes, RandomError> random_bytes(std::size_t count) {
  // RAND_bytes takes its count as an int; this bound keeps the cast below from changing the value.
  static_assert(kMaxRandomBytes <= INT_MAX);
  if (count > kMaxRandomBytes) return std::unexpected(RandomError::too_many);
  Bytes bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    return std::unexpected(RandomError::unavailable);
  }
  return bytes;
}

}  // namespace norva::platform
