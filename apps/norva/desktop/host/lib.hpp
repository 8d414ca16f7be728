#pragma once
// The program's start: assembles the host and the shell, builds the application and runs the
// event loop until the application ends.

namespace norva::desktop {

// Exit codes: 0 after a quit, 101 when start-up fails; the self-test ends with 0, 1 or 2.
int run(int argc, char** argv);

}  // namespace norva::desktop
