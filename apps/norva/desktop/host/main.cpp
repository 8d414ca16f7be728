/*
 * Hands the arguments to run, which returns only when start-up fails and otherwise ends the
 * process itself.
 */
#include "lib.hpp"

int main(int argc, char** argv) {
  return norva::desktop::run(argc, argv);
}
