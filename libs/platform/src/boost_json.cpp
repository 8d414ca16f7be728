// Boost.JSON is used header-only: its compiled part lives in this one translation unit, so no
// build links its shared library (the fuzz build uses another standard library).
#include <boost/json/src.hpp>
