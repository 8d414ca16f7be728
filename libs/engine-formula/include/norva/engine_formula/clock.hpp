#pragma once
// The process-wide clock: one slot holding the clock function that formulas, typed input and the
// date filters read the current date-time serial from.

namespace norva::formula {

// Seconds since 1970-01-01 00:00:00 UTC as a serial of the 1900 date system (25569 is that
// instant), without time-zone adjustment; a system time before 1970 gives 25569.
double system_clock_serial();

// The current date-time serial from the process-wide slot, initialised on first use with
// system_clock_serial. The slot's lock is held only while its function is copied.
double now_serial();

}  // namespace norva::formula
