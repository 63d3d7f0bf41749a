#include "message/held_flags.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {
// The holder while it holds anything: std::exit does not destroy it.
HeldFlags* holderOfRun = nullptr;

void removeHeldAtExit() {
  if (holderOfRun != nullptr) holderOfRun->removeAll();
}
}  // namespace

bool HeldFlags::holds(const std::string& flag) const {
  return std::find(flags_.begin(), flags_.end(), flag) != flags_.end();
}

void HeldFlags::add(const std::string& flag) {
  static const bool atExit = std::atexit(removeHeldAtExit) == 0;
  (void)atExit;
  if (flags_.empty()) since_ = std::chrono::steady_clock::now();
  flags_.push_back(flag);
  holderOfRun = this;
}

bool HeldFlags::forget(const std::string& flag) {
  auto found = std::find(flags_.begin(), flags_.end(), flag);
  if (found == flags_.end()) return false;
  flags_.erase(found);
  return true;
}

void HeldFlags::removeAll() {
  for (const std::string& flag : flags_) unlink(flag.c_str());
  flags_.clear();
  if (holderOfRun == this) holderOfRun = nullptr;
}
