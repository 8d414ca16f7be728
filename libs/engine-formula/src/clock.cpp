/*
 * Gives the current time as a spreadsheet day serial, taken from a clock function held in one
 * process-wide slot. The function is copied under a shared lock and called once the lock is
 * released.
 */
#include "norva/engine_formula/clock.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace norva::formula {
namespace {

constexpr double kUnixEpochSerial = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

struct ClockSlot {
  std::shared_mutex lock;
  std::function<double()> clock = system_clock_serial;
};

ClockSlot& clock_slot() {
  static ClockSlot slot;
  return slot;
}

}  // namespace

double system_clock_serial() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return kUnixEpochSerial;
  const auto whole = duration_cast<seconds>(since_epoch);
  const auto nanos = duration_cast<nanoseconds>(since_epoch - whole);
  const double total =
      static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
  // Half a day after the epoch is 43200 / 86400 + 25569 = 25569.5: days before the point, time of
  // day after it.
  return total / kSecondsPerDay + kUnixEpochSerial;
}

double now_serial() {
  std::function<double()> clock;
  {
    ClockSlot& slot = clock_slot();
    std::shared_lock guard(slot.lock);
    clock = slot.clock;
  }
  return clock();
}

}  // namespace norva::formula
