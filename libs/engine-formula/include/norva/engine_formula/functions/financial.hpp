#pragma once
// Numerical kernels of the financial family: annuities, cash flows, depreciation and rate
// conversions. Money paid out is negative. type 0 means payments at the end of each period,
// any other value at the beginning.

#include <span>

#include "norva/engine_formula/functions/math.hpp"

namespace norva::formula {

NumberResult payment(double rate, double nper, double pv, double fv, double type);  // PMT
NumberResult future_value(double rate, double nper, double pmt, double pv, double type);
NumberResult present_value(double rate, double nper, double pmt, double fv, double type);
NumberResult period_count(double rate, double pmt, double pv, double fv, double type);  // NPER
NumberResult interest_payment(double rate, double per, double nper, double pv, double fv,
                              double type);  // IPMT
NumberResult principal_payment(double rate, double per, double nper, double pv, double fv,
                               double type);  // PPMT
// Newton's method with a numerical slope, at most kRateRounds rounds.
inline constexpr int kRateRounds = 200;
NumberResult rate_of(double nper, double pmt, double pv, double fv, double type, double guess);

// The values of NPV are read after its rate is checked, so the check stands apart.
bool npv_rate_valid(double rate);
NumberResult net_present_value(double rate, std::span<const double> values);
// Newton's method from the guess, then a fixed ladder of rates with bisection.
inline constexpr int kIrrNewtonRounds = 100;
NumberResult internal_rate(std::span<const double> values, double guess);
NumberResult modified_internal_rate(std::span<const double> values, double finance_rate,
                                    double reinvest_rate);

NumberResult straight_line(double cost, double salvage, double life);             // SLN
NumberResult sum_of_years(double cost, double salvage, double life, double per);  // SYD
NumberResult declining_balance(double cost, double salvage, double life, double period,
                               double month);  // DB
NumberResult double_declining(double cost, double salvage, double life, double period,
                              double factor);  // DDB
NumberResult effective_rate(double nominal, double periods);
NumberResult nominal_rate(double effective, double periods);

}  // namespace norva::formula
