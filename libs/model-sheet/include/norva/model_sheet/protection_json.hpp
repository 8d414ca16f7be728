#pragma once
// The JSON form of the protection records, read alike from command payloads and snapshots. The
// writer gives the full record, password hash included; replies to the page use their own form,
// which only says whether a password is set.

#include "norva/model_sheet/protection.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::platform::json {

#define NORVA_PROTECTION_JSON(T)                \
  template <>                                   \
  struct Read<T> {                              \
    static Result<T> read(const Value& value);  \
  };                                            \
  template <>                                   \
  struct Write<T> {                             \
    static void write(Writer& out, const T& v); \
  };

NORVA_PROTECTION_JSON(model::HashedPassword)
NORVA_PROTECTION_JSON(model::Password)
NORVA_PROTECTION_JSON(model::SheetProtection)
NORVA_PROTECTION_JSON(model::WorkbookProtection)

#undef NORVA_PROTECTION_JSON

}  // namespace norva::platform::json
