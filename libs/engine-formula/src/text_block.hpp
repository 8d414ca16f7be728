#pragma once
// The heap block of a text value: a reference count, the length, then the bytes. Stored values
// and SharedText hold the same blocks, so a cell can take a shared text without a copy.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

namespace norva::formula::text_block {

struct Header {
  std::atomic<std::uint32_t> refs;
  std::uint32_t size;
};

inline char* make(std::string_view text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  char* block = new char[sizeof(Header) + size];
  new (block) Header{1, size};
  // An empty view may have no data at all, and memcpy from null is undefined even for no bytes.
  if (size != 0) std::memcpy(block + sizeof(Header), text.data(), size);
  return block;
}

inline Header* header(const char* block) {
  return std::launder(reinterpret_cast<Header*>(const_cast<char*>(block)));
}

inline void retain(const char* block) { header(block)->refs.fetch_add(1, std::memory_order_relaxed); }

inline void release(char* block) {
  if (header(block)->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  header(block)->~Header();
  delete[] block;
}

inline std::string_view view(const char* block) {
  return {block + sizeof(Header), header(block)->size};
}

}  // namespace norva::formula::text_block
