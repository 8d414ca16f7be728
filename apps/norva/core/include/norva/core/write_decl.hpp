#pragma once
// Declares the json::Write specialisation of a reply record; its definition lives with the
// record's other writers.

#include "norva/platform/json_write.hpp"

#define NORVA_CORE_DECLARE_WRITE(Type)                     \
  template <>                                              \
  struct Write<Type> {                                     \
    static void write(Writer& writer, const Type& record); \
  }
