/*
 * Tracks the flag files a run holds and unlinks those left over, from the destructor or from an
 * exit handler that finds the holder through holderOfRun.
 */
#include "message/held_flags.h"

#include <unistd.h>

#include <cstdlib>

namespace {
// The holder while it holds anything: std::exit does not destroy it.
HeldFlags* holderOfRun = nullptr;

void removeHeldAtExit() {
  if (holderOfRun != nullptr) holderOfRun->removeAll();
}
}  // namespace

bool HeldFlags::holds(const std::string& flag) const { return flags_.contains(flag); }

void HeldFlags::add(const std::string& flag) {
  static const bool atExit = std::atexit(removeHeldAtExit) == 0;
  (void)atExit;
  if (flags_.empty()) since_ = std::chrono::steady_clock::now();
  flags_.insert(flag);
  holderOfRun = this;
}

// Drops the entry only; the file itself is not unlinked here.
bool HeldFlags::forget(const std::string& flag) { return flags_.erase(flag) != 0; }

void HeldFlags::removeAll() {
  for (const std::string& flag : flags_) unlink(flag.c_str());
  flags_.clear();
  // The exit handler must not reach a holder already destroyed.
  if (holderOfRun == this) holderOfRun = nullptr;
}
