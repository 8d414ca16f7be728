/*
 * Checks paper sizes, formats numbers for the error text, and answers PDF export with an error.
 */
#include "norva/desktop/mobile.hpp"

#include <charconv>
#include <cmath>

namespace norva::desktop {

std::string plain_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The longest fixed form of a finite double takes fewer than 350 characters, so the conversion
  // fits.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::expected<void, MobileError> export_pdf() {
  return std::unexpected(MobileError{});
}

// The lower limit is exclusive and the upper one inclusive. A NaN width with a height of 297 gives
// "invalid paper size NaN × 297 mm".
std::expected<void, MobileError> check_paper(const Paper& paper) {
  auto passes = [](double side) {
    return std::isfinite(side) && side > kMinPaperMm && side <= kMaxPaperMm;
  };
  if (passes(paper.width_mm) && passes(paper.height_mm)) return {};
  return std::unexpected(MobileError{MobileError::Kind::message,
                                     "invalid paper size " + plain_number(paper.width_mm) +
                                         " \u00D7 " + plain_number(paper.height_mm) + " mm"});
}

}  // namespace norva::desktop
