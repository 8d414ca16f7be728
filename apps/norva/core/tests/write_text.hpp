#pragma once

#include <string>

#include "norva/platform/json_write.hpp"

namespace norva::core {

// The compact JSON text of one record, as a reply writes it.
template <class T>
std::string text_of(const T& record) {
  std::string out;
  platform::json::Writer writer(out);
  writer.value(record);
  return out;
}

}  // namespace norva::core
