/*
 * Implements sixteen worksheet functions on annuities, cash flows, depreciation and rate
 * conversion, and registers them in a table. The kernels take plain doubles or a span, report
 * domain faults as an ErrorKind, and mostly end in finite_number. Bodies read the call's
 * arguments, fill in defaults by position and hand the numbers to a kernel. The annuity kernels
 * all solve one balance, pv * f + pmt * (1 + rate * t) * (f - 1) / rate + fv = 0 with f = (1 +
 * rate)^nper, so money paid and money received carry opposite signs. No state is kept between
 * calls.
 */
#include "norva/engine_formula/functions/financial.hpp"

#include "../function_args.hpp"
#include "norva/engine_formula/functions/registry.hpp"

#include <algorithm>
#include <cmath>

namespace norva::formula {

namespace {

// The shared answer for input outside a kernel's domain; it converts to a failed NumberResult on
// return.
const auto kNum = std::unexpected(ErrorKind::Num);

// Payments at the beginning of the period for any non-zero type.
double timing(double type) {
  return type != 0 ? 1.0 : 0.0;
}

// Solves the annuity balance for the payment. With rate 0.1, nper 2, pv 1000, fv 0 and t 0, f is
// 1.21 and the result is -1210 * 0.1 / 0.21 = -576.19; t = 1 divides that by 1.1, giving -523.81.
// The callers apply finite_number, not this helper.
double raw_payment(double rate, double nper, double pv, double fv, double t) {
  // At rate 0 both f - 1 and rate vanish and the general formula would be 0 / 0, so the sum is
  // spread evenly over the periods.
  if (rate == 0) return -(pv + fv) / nper;
  const double f = std::pow(1 + rate, nper);
  return -(pv * f + fv) * rate / ((f - 1) * (t * rate + 1));
}

// The interest part of the payment of period per; per lies within 1 .. nper.
double raw_interest(double rate, double per, double nper, double pv, double fv, double t) {
  const double g = raw_payment(rate, nper, pv, fv, t);
  // A payment in advance falls due before any interest has accrued; otherwise the first period
  // bears interest on the whole of pv.
  if (per == 1) return t == 1 ? 0.0 : -pv * rate;
  if (t == 1) {
    const double l = std::pow(1 + rate, per - 2);
    // b is the balance per - 2 periods on, before the payment that opens period per - 1. Adding g
    // below gives the amount that bore interest up to this payment: for per 2, pv 1000, rate 0.1
    // and g -523.81, 0.1 * (-1000 + 523.81) = -47.62.
    const double b = rate != 0 ? (l - 1) * ((1 + rate) * g) / rate + pv * l : pv + (per - 2) * g;
    return rate * (-b - g);
  }
  // With payments in arrears, interest runs on the balance left after per - 1 payments. For pv
  // 1000, rate 0.1, g -576.19 and per 2 that balance is 1100 - 576.19 = 523.81, so the interest is
  // -52.38.
  const double l = std::pow(1 + rate, per - 1);
  if (rate != 0) return rate * (-((l - 1) * g / rate + pv * l));
  return rate * (-(pv + (per - 1) * g));
}

// The flow's value at rate x, the first value discounted by first_power periods.
double flow_value(std::span<const double> values, double x, double first_power) {
  double sum = 0;
  // A first power of 0 leaves the first value undiscounted, as internal_rate needs;
  // net_present_value passes 1. For -100, 110 at x = 0.1, power 0 gives -100 + 100 = 0, which
  // makes 0.1 the internal rate.
  double k = first_power;
  for (double value : values) {
    sum += value / std::pow(1 + x, k);
    ++k;
  }
  return sum;
}

// Derivative by x of flow_value with first_power 0, so the two must change together for Newton's
// method to work. The first value has k = 0 and adds nothing.
double flow_slope(std::span<const double> values, double x) {
  double sum = 0;
  double k = 0;
  for (double value : values) {
    sum += -k * value / std::pow(1 + x, k + 1);
    ++k;
  }
  return sum;
}

// True only with at least one value above zero and one below; zeros do not count and an empty list
// gives false. A true result therefore also guarantees two or more values, which
// modified_internal_rate relies on.
bool changes_sign(std::span<const double> values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return v > 0; }) &&
         std::any_of(values.begin(), values.end(), [](double v) { return v < 0; });
}

// The rates scanned for a bracketed root when Newton's method fails.
double ladder_rate(int index) {
  // Steps of 0.01 run from -0.99 at index 0 to 3 at index 399; from there steps of 5 lead from 8
  // at index 400 to 998 at index 598.
  if (index < 400) return index * 0.01 - 0.99;
  return 5.0 * (index - 399) + 3;
}
constexpr int kLadderRates = 599;
// The widest ladder interval is 5, so 200 halvings go past what a double can resolve and no
// tolerance test is needed.
constexpr int kBisectionSteps = 200;

}  // namespace

NumberResult payment(double rate, double nper, double pv, double fv, double type) {
  return finite_number(raw_payment(rate, nper, pv, fv, timing(type)));
}

// The annuity balance solved for fv. Paying -100 twice at rate 0.1 gives 100 * 0.21 / 0.1 = 210,
// or 231 with payments in advance.
NumberResult future_value(double rate, double nper, double pmt, double pv, double type) {
  const double t = timing(type);
  if (rate == 0) return finite_number(-(pmt * nper + pv));
  const double f = std::pow(1 + rate, nper);
  return finite_number(-(pmt * (t * rate + 1) * (f - 1) / rate + pv * f));
}

NumberResult present_value(double rate, double nper, double pmt, double fv, double type) {
  const double t = timing(type);
  if (rate == 0) return finite_number(-(fv + nper * pmt));
  const double f = std::pow(1 + rate, nper);
  // The balance is solved at the end of the term, then divided by f to bring it back to the start:
  // two payments of -100 at 0.1 are worth 210 / 1.21 = 173.55.
  return finite_number(-(fv + (f - 1) * (pmt * (t * rate + 1)) / rate) / f);
}

NumberResult period_count(double rate, double pmt, double pv, double fv, double type) {
  if (rate == 0) {
    // Without interest or payments the balance never moves, so no number of periods settles it.
    if (pmt == 0) return kNum;
    return finite_number(-(pv + fv) / pmt);
  }
  // The logarithm of 1 + rate below needs a positive argument.
  if (rate <= -1) return kNum;
  const double p = pmt * (timing(type) * rate + 1);
  // x is the growth factor (1 + rate)^nper taken from the balance, so the logarithms give nper.
  // For rate 0.1, pmt -576.19, pv 1000 and fv 0 it is -576.19 / -476.19 = 1.21, hence 2 periods.
  const double x = (p - fv * rate) / (pv * rate + p);
  // A payment that does not even cover the interest ends here: pmt -50 on pv 1000 at 0.1 gives x =
  // -50 / 50 = -1.
  if (x <= 0) return kNum;
  return finite_number(std::log(x) / std::log(1 + rate));
}

NumberResult interest_payment(double rate, double per, double nper, double pv, double fv,
                              double type) {
  if (per < 1 || per > nper) return kNum;
  return finite_number(raw_interest(rate, per, nper, pv, fv, timing(type)));
}

NumberResult principal_payment(double rate, double per, double nper, double pv, double fv,
                               double type) {
  if (per < 1 || per > nper) return kNum;
  const double t = timing(type);
  return finite_number(raw_payment(rate, nper, pv, fv, t) -
                       raw_interest(rate, per, nper, pv, fv, t));
}

// Finds the rate by Newton's method on the annuity balance, with a slope measured numerically.
// Running out of rounds, a flat slope or a value that is not finite gives Num.
NumberResult rate_of(double nper, double pmt, double pv, double fv, double type, double guess) {
  if (nper <= 0) return kNum;
  const double t = timing(type);
  const auto balance = [&](double x) {
    // Near zero (f - 1) / x drifts towards 0 / 0, so its limit nper is used instead.
    if (std::fabs(x) < 1e-10) return nper * pmt + pv + fv;
    const double f = std::pow(1 + x, nper);
    return (f - 1) * ((t * x + 1) * pmt) / x + pv * f + fv;
  };
  double x = guess;
  for (int round = 0; round < kRateRounds; ++round) {
    const double y = balance(x);
    if (!std::isfinite(y)) return kNum;
    // The step scales with x but has a floor of 1e-7, so the two sample points stay apart when x
    // is near 0.
    const double delta = std::max(std::fabs(x) * 1e-7, 1e-7);
    const double slope = (balance(x + delta) - balance(x - delta)) / (2 * delta);
    if (slope == 0 || !std::isfinite(slope)) return kNum;
    double next = x - y / slope;
    const bool clamped = next <= -1;
    // Keeps 1 + x positive by going to the midpoint between x and -1 instead: from 0.1 a step past
    // the edge lands on -0.45.
    if (clamped) next = (x - 1) * 0.5;
    // Halving towards -1 closes in on the edge of the domain, not on a root.
    if (std::fabs(next - x) < 1e-13) return clamped ? kNum : finite_number(next);
    x = next;
  }
  return kNum;
}

// At -1 the discount base is 0 and each term would divide by it. npv_body and the kernel share
// this test.
bool npv_rate_valid(double rate) {
  return rate != -1;
}

NumberResult net_present_value(double rate, std::span<const double> values) {
  if (!npv_rate_valid(rate)) return std::unexpected(ErrorKind::Div0);
  return finite_number(flow_value(values, rate, 1));
}

NumberResult internal_rate(std::span<const double> values, double guess) {
  if (!changes_sign(values)) return kNum;
  double x = guess;
  for (int round = 0; round < kIrrNewtonRounds; ++round) {
    const double p = flow_value(values, x, 0);
    const double slope = flow_slope(values, x);
    // Newton's failures break out instead of returning, so the ladder scan below still gets its
    // chance.
    if (slope == 0 || !std::isfinite(p)) break;
    const double next = x - p / slope;
    // Also catches a slope that is not a number, since next is then not finite either.
    if (next <= -1 || !std::isfinite(next)) break;
    if (std::fabs(next - x) < 1e-12) return next;
    x = next;
  }
  for (int index = 0; index + 1 < kLadderRates; ++index) {
    const double a = ladder_rate(index);
    const double b = ladder_rate(index + 1);
    const double pa = flow_value(values, a, 0);
    // A root lying exactly on a ladder rate makes the product below 0, not negative, and would be
    // passed over without this test.
    if (pa == 0) return a;
    // Written as a negation so that a product that is not a number is skipped too. The first
    // bracket wins, which makes the scan return the lowest root it can bracket.
    if (!(pa * flow_value(values, b, 0) < 0)) continue;
    double lo = a;
    double hi = b;
    double plo = pa;
    for (int step = 0; step < kBisectionSteps; ++step) {
      const double mid = (lo + hi) / 2;
      const double pm = flow_value(values, mid, 0);
      // lo keeps the sign found at a and hi takes the other side. An exact zero goes to hi, so the
      // interval closes in on it.
      if (pm != 0 && (pm < 0) == (plo < 0)) {
        lo = mid;
        plo = pm;
      } else {
        hi = mid;
      }
    }
    return finite_number((lo + hi) / 2);
  }
  return kNum;
}

NumberResult modified_internal_rate(std::span<const double> values, double finance_rate,
                                    double reinvest_rate) {
  if (!changes_sign(values)) return std::unexpected(ErrorKind::Div0);
  double positive = 0;
  double negative = 0;
  double k = 1;
  for (double value : values) {
    // Inflows are discounted at the reinvestment rate and outflows at the finance rate, both
    // counting the first value as one period away.
    positive += std::max(value, 0.0) / std::pow(1 + reinvest_rate, k);
    negative += std::min(value, 0.0) / std::pow(1 + finance_rate, k);
    ++k;
  }
  const auto n = static_cast<double>(values.size());
  // The power carries the inflows to the last value's date, and (1 + finance_rate) brings the
  // outflows back to the first value's date. For -100, 60, 60 and a reinvestment rate of 0.1 the
  // ratio is 126 / 100, and over n - 1 = 2 periods the rate is 0.1225.
  const double ratio = -std::pow(1 + reinvest_rate, n) * positive / ((1 + finance_rate) * negative);
  return finite_number(std::pow(ratio, 1 / (n - 1)) - 1);
}

NumberResult straight_line(double cost, double salvage, double life) {
  if (life == 0) return std::unexpected(ErrorKind::Div0);
  return finite_number((cost - salvage) / life);
}

NumberResult sum_of_years(double cost, double salvage, double life, double per) {
  // Testing the valid range and negating it rejects NaN arguments as well.
  if (!(per <= life && life > 0 && per > 0)) return kNum;
  // Each period weighs its remaining life over the sum 1 + 2 + .. + life. Cost 1000, salvage 100
  // and life 3 give 450, 300 and 150.
  return finite_number((life - per + 1) * (cost - salvage) * 2 / ((1 + life) * life));
}

NumberResult declining_balance(double cost, double salvage, double life, double period,
                               double month) {
  period = std::trunc(period);
  month = std::trunc(month);
  if (cost < 0 || salvage < 0 || life <= 0 || period < 1 || month < 1 || month > 12) return kNum;
  // A first year of fewer than 12 months leaves a rest that falls in one extra period: life 5 with
  // month 6 allows period 6. Cost 0 is refused because the rate divides by it.
  if (cost == 0 || period > std::trunc(life) + (month < 12 ? 1 : 0)) return kNum;
  double rate = 1 - std::pow(salvage / cost, 1 / life);
  // The rate is rounded to three decimals before use: cost 10000, salvage 1000 and life 5 give
  // 0.369043, hence 0.369.
  rate = std::floor(rate * 1000 + 0.5) / 1000;
  double depreciation = cost * rate * month / 12;
  double total = depreciation;
  for (double m = 2; m <= period; ++m) {
    const double base = (cost - total) * rate;
    // The period past the end of life gets only the months the first one left over.
    depreciation = m > life ? base * (12 - month) / 12 : base;
    // Once the total no longer moves every later period depreciates the same, so a long life
    // ends the walk here instead of stepping through every period.
    if (total + base == total) {
      // The walk may stop before reaching the extra period, so its share of months is applied
      // here.
      if (period > life) depreciation = base * (12 - month) / 12;
      break;
    }
    // Salvage above cost makes the rate negative, so the base grows from period to period and can
    // overflow.
    if (!std::isfinite(depreciation)) return kNum;
    total += depreciation;
  }
  return finite_number(depreciation);
}

NumberResult double_declining(double cost, double salvage, double life, double period,
                              double factor) {
  if (!(period <= life && cost >= 0 && salvage >= 0 && life > 0 && period > 0 && factor > 0))
    return kNum;
  double rate = factor / life;
  double value = 0;
  // A factor at or above the life writes everything off in the first period; later periods start
  // from 0.
  if (rate >= 1) {
    rate = 1;
    value = period <= 1 ? cost : 0;
  } else {
    value = cost * std::pow(1 - rate, period - 1);
  }
  // Book value at the start of the period less that at its end, which may not drop below salvage.
  // Cost 1000, salvage 100, life 5 and factor 2 give 400 in period 1, but 129.6 - 100 = 29.6 in
  // period 5.
  const double depreciation = value - std::max(salvage, (1 - rate) * value);
  // A book value already below salvage would give a negative amount; such a period depreciates 0.
  return finite_number(std::max(depreciation, 0.0));
}

NumberResult effective_rate(double nominal, double periods) {
  const double n = std::trunc(periods);
  if (nominal <= 0 || n < 1) return kNum;
  // Compounds n times a year: 0.12 over 12.9 periods uses n = 12 and gives 1.01^12 - 1 = 0.1268.
  // nominal_rate is the inverse.
  return finite_number(std::pow(1 + nominal / n, n) - 1);
}

NumberResult nominal_rate(double effective, double periods) {
  const double n = std::trunc(periods);
  if (effective <= 0 || n < 1) return kNum;
  return finite_number((std::pow(1 + effective, 1 / n) - 1) * n);
}

namespace {

// An empty optional marks a position without a default. numbers_body takes the argument count from
// the array's length and passes the numbers by position, so each array must follow its kernel's
// parameter order, and the table's minimum arity must cover the required places.
constexpr std::optional<double> kRequired;
// PMT, FV, PV and NPER take two optional arguments defaulting to 0; IPMT and PPMT too.
constexpr std::array<std::optional<double>, 5> kAnnuityDefaults{kRequired, kRequired, kRequired,
                                                                0.0, 0.0};
constexpr std::array<std::optional<double>, 6> kPeriodDefaults{kRequired, kRequired, kRequired,
                                                               kRequired, 0.0,       0.0};
constexpr std::array<std::optional<double>, 6> kRateDefaults{kRequired, kRequired, kRequired,
                                                             0.0,       0.0,       0.1};
// Twelve months mean a full first year, so no extra period arises by default.
constexpr std::array<std::optional<double>, 5> kMonthDefaults{kRequired, kRequired, kRequired,
                                                              kRequired, 12.0};
constexpr std::array<std::optional<double>, 5> kFactorDefaults{kRequired, kRequired, kRequired,
                                                               kRequired, 2.0};
constexpr std::array<std::optional<double>, 1> kGuessDefault{0.1};

Value npv_body(std::span<const Expr> args, const CallContext& call) {
  const NumberResult rate = arg_number(args[0], call);
  if (!rate) return Value(rate.error());
  // Tested before the values are read, so a rate of -1 gives Div0 even when the values hold an
  // error.
  if (!npv_rate_valid(*rate)) return Value(ErrorKind::Div0);
  const auto values = collect_numbers_from_args(args.subspan(1), call);
  if (!values) return Value(values.error());
  return number_value(net_present_value(*rate, *values));
}

Value irr_body(std::span<const Expr> args, const CallContext& call) {
  const auto values = collect_array_numbers(args[0], call);
  if (!values) return Value(values.error());
  // With only the values given the subspan is empty and the guess falls back to 0.1.
  const auto guess = read_numbers<1>(args.subspan(1), call, kGuessDefault);
  if (!guess) return Value(guess.error());
  return number_value(internal_rate(*values, (*guess)[0]));
}

Value mirr_body(std::span<const Expr> args, const CallContext& call) {
  const auto values = collect_array_numbers(args[0], call);
  if (!values) return Value(values.error());
  // No defaults are passed, so both rates are read unconditionally; the arity of exactly 3
  // guarantees that they exist.
  const auto rates = read_numbers<2>(args.subspan(1), call);
  if (!rates) return Value(rates.error());
  return number_value(modified_internal_rate(*values, (*rates)[0], (*rates)[1]));
}

constexpr FormulaFunction kFunctions[] = {
    {.name = "PMT",
     .arity = {3, 5},
     .lifting = kLiftAll,
     .body = numbers_body<payment, kAnnuityDefaults>},
    {.name = "IPMT",
     .arity = {4, 6},
     .lifting = kLiftAll,
     .body = numbers_body<interest_payment, kPeriodDefaults>},
    {.name = "PPMT",
     .arity = {4, 6},
     .lifting = kLiftAll,
     .body = numbers_body<principal_payment, kPeriodDefaults>},
    {.name = "FV",
     .arity = {3, 5},
     .lifting = kLiftAll,
     .body = numbers_body<future_value, kAnnuityDefaults>},
    {.name = "PV",
     .arity = {3, 5},
     .lifting = kLiftAll,
     .body = numbers_body<present_value, kAnnuityDefaults>},
    {.name = "NPV", .arity = {2, 255}, .body = npv_body},
    {.name = "IRR", .arity = {1, 2}, .body = irr_body},
    {.name = "RATE", .arity = {3, 6}, .body = numbers_body<rate_of, kRateDefaults>},
    {.name = "NPER",
     .arity = {3, 5},
     .lifting = kLiftAll,
     .body = numbers_body<period_count, kAnnuityDefaults>},
    {.name = "SLN",
     .arity = {3, 3},
     .lifting = kLiftAll,
     .body = numbers_body<straight_line, kAllRequired<3>>},
    {.name = "SYD",
     .arity = {4, 4},
     .lifting = kLiftAll,
     .body = numbers_body<sum_of_years, kAllRequired<4>>},
    {.name = "DB",
     .arity = {4, 5},
     .lifting = kLiftAll,
     .body = numbers_body<declining_balance, kMonthDefaults>},
    {.name = "DDB",
     .arity = {4, 5},
     .lifting = kLiftAll,
     .body = numbers_body<double_declining, kFactorDefaults>},
    {.name = "EFFECT",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<effective_rate, kAllRequired<2>>},
    {.name = "NOMINAL",
     .arity = {2, 2},
     .lifting = kLiftAll,
     .body = numbers_body<nominal_rate, kAllRequired<2>>},
    {.name = "MIRR", .arity = {3, 3}, .body = mirr_body},
};

}  // namespace

FunctionFamily financial_family() {
  // 16 is the number of rows in kFunctions, so a new row changes both.
  return {"financial", 16, kFunctions};
}

}  // namespace norva::formula
