#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace norva::formula {

// Reads a decimal number of the form [-]digits[.digits][e[-]digits] with correct rounding; an
// underflow reads as zero. Fails with result_out_of_range on overflow and invalid_argument when
// the text is not of that form.
std::expected<double, std::errc> read_decimal(std::string_view text);

// Appends the shortest round-trip digits of x: plain for plain_from <= |x| < 1e15, otherwise
// "d.dddE+x" with the exponent padded to two digits when pad_exponent is set. Zero is "0" and a
// number that is not finite "#NUM!".
void append_shortest_number(std::string& out, double x, double plain_from, bool pad_exponent);

}  // namespace norva::formula
