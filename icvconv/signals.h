/* SPDX-License-Identifier: MIT */
// What signals do to a run of icvconv.
//
// A signal that was ignored when the program started stays ignored (nohup,
// a shell's background jobs).  The others that end a process by default
// remove the temporary output file first, if there is one, and then end the
// process as the signal would have.  SIGXFSZ is ignored, so that a file-size
// limit makes the write fail with EFBIG and a message, instead of killing the
// process halfway.  SIGPIPE keeps its disposition too: by default a closed
// pipe ends the program quietly, as it ends other filters.
#pragma once

#include <signal.h>

#include <string>

namespace icvconv {

// Sets the dispositions described above.  Call once, at start.
void set_up_signals();

// Blocks the signals that remove the temporary file for its lifetime, so that
// the file and its registration below come and go together.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked();
    ~CleanupSignalsBlocked();
    CleanupSignalsBlocked(const CleanupSignalsBlocked &) = delete;
    CleanupSignalsBlocked &operator=(const CleanupSignalsBlocked &) = delete;

private:
    sigset_t saved_;
};

// The temporary file that a signal removes, by its name in the directory
// open as dir (a copy of the name is kept; dir stays open until the end of
// that), and the end of that.  Call with the signals blocked.
void remove_on_signal(int dir, const std::string &name);
void forget_removal_on_signal();

}  // namespace icvconv
