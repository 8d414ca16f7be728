/*
 * Makes a write past the file-size limit fail with an error instead of ending the process by
 * SIGXFSZ.
 */
#include "norva/platform/signals.hpp"

#include <csignal>

namespace norva::platform {

void ignore_file_size_signal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace norva::platform
