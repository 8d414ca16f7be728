/*
 * Checks the financial kernels as plain functions, without cells or formulas. Tables pair each
 * call with its expected number or error and a tolerance, and expect_cases runs through them. Two
 * further tests rest on identities instead of reference figures: payment equals interest plus
 * principal in each period, and the principal parts together repay the loan. Money received is
 * positive and money paid negative throughout.
 */
#include "norva/engine_formula/functions/financial.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "number_result_expect.hpp"

namespace norva::formula {
namespace {

using namespace testing;

// At rate 0 an annuity is plain division: 1000 over 10 periods costs -100 each. With payments at
// the beginning (type 1), the first one carries no interest, so IPMT for period 1 is 0. Zero
// periods, or a period past the last, give kNum.
TEST(FinancialKernels, AnnuitiesAndDepreciation) {
  // DB rounds its rate to three decimals: 1 - 0.1^(1/6) becomes 0.319, and seven months of the
  // first year give 1e6 * 0.319 * 7 / 12 = 186083.33. A short first year opens a sixth period for
  // a life of five; a full one does not. DDB stops at the salvage value: in period 10 the book
  // value is 2400 * 0.8^9 = 322.12, so only 22.12 remains above 300. EFFECT cuts 4.9 periods down
  // to 4.
  const KernelCase cases[] = {
      {"PMT(0,10,1000)", payment(0, 10, 1000, 0, 0), -100.0, 0},
      {"PMT(0.1,0,1000)", payment(0.1, 0, 1000, 0, 0), kNum, 0},
      {"PMT(0,0,1000)", payment(0, 0, 1000, 0, 0), kNum, 0},
      {"PMT(0.08/12,10,10000)", payment(0.08 / 12, 10, 10000, 0, 0), -1037.0320893591, 1e-12},
      {"FV(0,12,-100)", future_value(0, 12, -100, 0, 0), 1200.0, 0},
      {"FV(0.06/12,10,-200,-500,1)", future_value(0.005, 10, -200, -500, 1), 2581.4033740601,
       1e-12},
      {"PV(0,12,-100)", present_value(0, 12, -100, 0, 0), 1200.0, 0},
      {"PV(0.08/12,240,500)", present_value(0.08 / 12, 240, 500, 0, 0), -59777.145851188, 1e-12},
      {"NPER(0,0,1000)", period_count(0, 0, 1000, 0, 0), kNum, 0},
      {"NPER(-1,-100,1000)", period_count(-1, -100, 1000, 0, 0), kNum, 0},
      {"NPER(0,-100,1000)", period_count(0, -100, 1000, 0, 0), 10.0, 0},
      {"NPER(0.01,-100,-1000,10000,1)", period_count(0.01, -100, -1000, 10000, 1), 59.6738656742946,
       1e-12},
      {"IPMT(0.1,0,3,1000)", interest_payment(0.1, 0, 3, 1000, 0, 0), kNum, 0},
      {"IPMT(0.1,4,3,1000)", interest_payment(0.1, 4, 3, 1000, 0, 0), kNum, 0},
      {"IPMT(0.05,1,10,1000,0,1)", interest_payment(0.05, 1, 10, 1000, 0, 1), 0.0, 0},
      {"IPMT(0.1/12,1,36,8000)", interest_payment(0.1 / 12, 1, 36, 8000, 0, 0), -66.666666666667,
       1e-12},
      {"IPMT(0.1,3,3,8000)", interest_payment(0.1, 3, 3, 8000, 0, 0), -292.44712990937, 1e-12},
      {"PPMT(0.1/12,1,24,2000)", principal_payment(0.1 / 12, 1, 24, 2000, 0, 0), -75.623186008366,
       1e-12},
      {"SLN(1000,100,0)", straight_line(1000, 100, 0), kDiv0, 0},
      {"SLN(30000,7500,10)", straight_line(30000, 7500, 10), 2250.0, 0},
      {"SYD(1000,100,5,6)", sum_of_years(1000, 100, 5, 6), kNum, 0},
      {"SYD(30000,7500,10,1)", sum_of_years(30000, 7500, 10, 1), 4090.9090909091, 1e-12},
      {"DB(1000000,100000,6,1,7)", declining_balance(1e6, 1e5, 6, 1, 7), 186083.33333333, 1e-12},
      {"DB(1000000,100000,6,7,7)", declining_balance(1e6, 1e5, 6, 7, 7), 15845.098473848, 1e-11},
      {"DB(1000,100,5,6,7)", declining_balance(1000, 100, 5, 6, 7), 19.127749950985116, 1e-12},
      {"DB(1000,100,5,6)", declining_balance(1000, 100, 5, 6, 12), kNum, 0},
      {"DB(0,0,5,1)", declining_balance(0, 0, 5, 1, 12), kNum, 0},
      {"DB over a very long life", declining_balance(1000, 100, 1e12, 1e12, 12), 0.0, 0},
      {"DDB(1000,100,1,1,3)", double_declining(1000, 100, 1, 1, 3), 900.0, 0},
      {"DDB(2400,300,10,1)", double_declining(2400, 300, 10, 1, 2), 480.0, 0},
      {"DDB(2400,300,10,10)", double_declining(2400, 300, 10, 10, 2), 22.122547200000, 1e-12},
      {"DDB(2400,300,10,11)", double_declining(2400, 300, 10, 11, 2), kNum, 0},
      {"EFFECT(0.1,0.5)", effective_rate(0.1, 0.5), kNum, 0},
      {"EFFECT(0.0525,4)", effective_rate(0.0525, 4), 0.053542667370758, 1e-12},
      {"EFFECT(0.1,4.9)", effective_rate(0.1, 4.9), 0.10381289062499954, 1e-12},
      {"NOMINAL(0,4)", nominal_rate(0, 4), kNum, 0},
      {"NOMINAL(0.053543,4)", nominal_rate(0.053543, 4), 0.052500319868356, 1e-12},
  };
  expect_cases(cases);
}

TEST(FinancialKernels, PrincipalIsPaymentMinusInterestInEveryPeriod) {
  for (double type : {0.0, 1.0}) {
    const double pmt = *payment(0.07, 12, 5000, 300, type);
    for (double per = 1; per <= 12; ++per) {
      const double interest = *interest_payment(0.07, per, 12, 5000, 300, type);
      EXPECT_NEAR(*principal_payment(0.07, per, 12, 5000, 300, type), pmt - interest, 1e-9);
    }
  }
  // A type other than 0 or 1 is not an error: 7 gives exactly the payment of type 1.
  EXPECT_EQ(*payment(0.05, 10, 1000, 0, 1), *payment(0.05, 10, 1000, 0, 7));
}

// The principal parts repay the loan: pv plus the future value, discounted by one period when
// payments fall at the beginning.
TEST(FinancialKernels, PrincipalPartsAddUpToTheLoan) {
  // The general annuity formula divides by the rate, so 0 exercises a case of its own, and -0.02
  // covers growth factors below 1.
  for (double rate : {0.0, 0.07, -0.02}) {
    for (double type : {0.0, 1.0}) {
      double principal = 0;
      for (double per = 1; per <= 12; ++per)
        principal += *principal_payment(rate, per, 12, 5000, 300, type);
      // For type 0 the divisor is 1 and the sum is -5300; for type 1 at 0.07 it is -(5000 + 300 /
      // 1.07), about -5280.37.
      EXPECT_NEAR(principal, -(5000 + 300 / std::pow(1 + rate, type)), 1e-8)
          << "rate " << rate << " type " << type;
    }
  }
}

TEST(FinancialKernels, RateAndInternalRate) {
  const std::vector<double> all_positive{100, 200};
  const std::vector<double> simple{-100, 110};
  const std::vector<double> five_years{-70000, 12000, 15000, 18000, 21000, 26000};
  // The inflows add up to 66000, less than the 70000 paid, so the rate must come out negative.
  const std::vector<double> four_years{-70000, 12000, 15000, 18000, 21000};
  // The exact root is 4, since 625 = (1 + 4)^4, far from the starting guess of 0.1.
  const std::vector<double> steep{-1, 0, 0, 0, 625};
  // Reinvested at 0.12, the inflows grow to about 217297 by year five, and (217297 / 120000)^(1/5)
  // - 1 is about 0.1261.
  const std::vector<double> mirr_flow{-120000, 39000, 30000, 21000, 37000, 46000};
  // The last argument of rate_of and internal_rate is the starting guess. A flow without a sign
  // change has no internal rate and gives kNum, whereas MIRR, left with nothing paid out to divide
  // by, gives kDiv0. NPV discounts even the first flow by one period, so -10000 counts as -10000 /
  // 1.1.
  const KernelCase cases[] = {
      {"RATE(0,-100,1000)", rate_of(0, -100, 1000, 0, 0, 0.1), kNum, 0},
      {"RATE(10,-100,1000)", rate_of(10, -100, 1000, 0, 0, 0.1), 0.0, 1e-10},
      {"RATE(48,-200,8000)", rate_of(48, -200, 8000, 0, 0, 0.1), 0.00770147248820165, 1e-12},
      // The balance x^2 + x + 1 has no root: Newton's steps wander for all 200 rounds.
      {"RATE(2,-1,1,2)", rate_of(2, -1, 1, 2, 0, 0.1), kNum, 0},
      // Nothing solves a loan received with payments received: the steps close in on -1,
      // which is no rate.
      {"RATE(10,100,1000)", rate_of(10, 100, 1000, 0, 0, 0.1), kNum, 0},
      {"IRR of all positive", internal_rate(all_positive, 0.1), kNum, 0},
      {"IRR(-100,110)", internal_rate(simple, 0.1), 0.1, 1e-12},
      {"IRR over five years", internal_rate(five_years, 0.1), 0.0866309480365316, 1e-12},
      {"IRR over four years", internal_rate(four_years, 0.1), -0.0212448482734253, 1e-12},
      {"IRR of a steep flow", internal_rate(steep, 0.1), 4.0, 1e-9},
      {"NPV(-1,100)", net_present_value(-1, all_positive), kDiv0, 0},
      {"NPV(0.1) of nothing", net_present_value(0.1, {}), 0.0, 0},
      {"NPV(0.1,...)", net_present_value(0.1, std::vector<double>{-10000, 3000, 4200, 6800}),
       1188.4434123352, 1e-12},
      {"MIRR of all positive", modified_internal_rate(all_positive, 0.1, 0.12), kDiv0, 0},
      {"MIRR", modified_internal_rate(mirr_flow, 0.1, 0.12), 0.126094130365905, 1e-12},
  };
  expect_cases(cases);
}

}  // namespace
}  // namespace norva::formula
