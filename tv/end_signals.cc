#include "tv/end_signals.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>

namespace {
const int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
volatile sig_atomic_t caught = 0;

void note(int sig) {
  if (caught == 0) caught = sig;
}

sigset_t endSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndSignals) sigaddset(&set, sig);
  return set;
}
}  // namespace

void catchEndSignals() {
  struct sigaction action {};
  action.sa_handler = note;
  action.sa_mask = endSet();
  action.sa_flags = 0;
  for (int sig : kEndSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(sig, &action, nullptr);
  }
}

int endSignal() { return caught; }

bool waitForInput(int fd) {
  // Blocked from the test of the flag until ppoll takes them again, so a
  // signal cannot land in between and leave the wait blocked.
  sigset_t ends = endSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ends, &before);
  pollfd input{fd, POLLIN, 0};
  while (caught == 0 && ppoll(&input, 1, nullptr, &before) < 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return caught == 0;
}
