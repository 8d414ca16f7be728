#pragma once
// The default theme part a workbook not read from a file is saved with.

#include <string>

namespace norva::xlsx {

// The same text on every save: the built-in colours and the Office font scheme.
std::string write_theme();

}  // namespace norva::xlsx
