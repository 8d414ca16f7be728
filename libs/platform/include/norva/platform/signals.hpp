#pragma once
// Process-wide signal dispositions the programs set before any work.

namespace norva::platform {

// A write past the file-size limit (RLIMIT_FSIZE) then fails with EFBIG, which a save reports as
// it does a full disk, instead of SIGXFSZ ending the process and its unsaved work.
void ignore_file_size_signal();

}  // namespace norva::platform
