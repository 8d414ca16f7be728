#pragma once
// The commands of the page's mobile way of opening, saving, sharing and printing, which this
// platform accepts and refuses, and the paper check of the PDF commands.

#include <expected>
#include <string>

#include "norva/desktop/errors.hpp"
#include "norva/desktop/records.hpp"

namespace norva::desktop {

inline constexpr double kMinPaperMm = 1;     // exclusive
inline constexpr double kMaxPaperMm = 5000;  // inclusive

// Both sides finite, greater than 1 mm and at most 5000 mm.
std::expected<void, MobileError> check_paper(const Paper& paper);

// PDF export is not available on this platform.
std::expected<void, MobileError> export_pdf();

// A number in its shortest decimal form without exponent; "inf", "-inf" or "NaN".
std::string plain_number(double value);

}  // namespace norva::desktop
