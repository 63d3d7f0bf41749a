// The outbound busy flags a run holds (outbound/node_busy.h does the
// holding): each is removed when the run gives it back, and at the latest
// when its holder goes, on a fatal error (std::exit) too, so that a run
// never keeps the mailer off a node after it ends.
#pragma once
#include <chrono>
#include <string>
#include <unordered_set>

class HeldFlags {
 public:
  HeldFlags() = default;
  // A copy (a try's run) holds nothing: removing is for the holder alone.
  HeldFlags(const HeldFlags&) {}
  HeldFlags& operator=(const HeldFlags&) { return *this; }
  ~HeldFlags() { removeAll(); }

  bool holds(const std::string& flag) const;
  void add(const std::string& flag);
  // False when the flag was not held; it is not any more.
  bool forget(const std::string& flag);
  // Removes every held flag.
  void removeAll();
  bool empty() const { return flags_.empty(); }
  // Since when the oldest held flag is held.
  std::chrono::steady_clock::time_point since() const { return since_; }

 private:
  std::unordered_set<std::string> flags_;
  std::chrono::steady_clock::time_point since_;
};
