// SPDX-License-Identifier: MIT
#include "icvconv/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace icvconv {

namespace {

// The signals whose default action ends the process and that a user or the
// system sends to stop a job: before the process ends, the temporary file
// goes.  SIGPIPE is among them because a message to a closed standard error
// can end the process while the file exists.
constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                   SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

// Read by the handler; written only while the signals are blocked.
char g_temp_name[256];
int g_temp_dir = -1;
volatile sig_atomic_t g_temp_set = 0;

void remove_temp_and_reraise(int sig) {
    if (g_temp_set) unlinkat(g_temp_dir, g_temp_name, 0);
    // The default action, now that the signal is handled: the process ends
    // with the signal's status, as it would have without the handler.
    signal(sig, SIG_DFL);
    raise(sig);
}

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    return set;
}

}  // namespace

void set_up_signals() {
    for (int sig : kCleanupSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temp_and_reraise;
        sa.sa_mask = cleanup_set();
        sigaction(sig, &sa, nullptr);
    }
    // A file-size limit: EFBIG from write(), reported like any write error.
    signal(SIGXFSZ, SIG_IGN);
}

CleanupSignalsBlocked::CleanupSignalsBlocked() {
    sigset_t set = cleanup_set();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void remove_on_signal(int dir, const std::string &name) {
    if (name.size() >= sizeof g_temp_name) return;  // longer than any file name
    std::memcpy(g_temp_name, name.c_str(), name.size() + 1);
    g_temp_dir = dir;
    g_temp_set = 1;
}

void forget_removal_on_signal() { g_temp_set = 0; }

}  // namespace icvconv
