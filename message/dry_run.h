// A try of the scripts (kelcheck --try) runs the tracker's own code with a
// DryRun set in the run's log. Every step that would change the disk, take a
// busy flag or run a command asks describeInstead first, which notes what it
// would do and has it left undone; log lines are noted instead of written.
// A real run has no DryRun, and every step acts.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "message/log.h"

class DryRun {
 public:
  // "would log <mark> <line>", for a line that passes the level filter.
  void logged(char mark, std::string_view line);
  // "would <what>".
  void would(const std::string& what);

  // Prints what was noted since the last call, each note on a line of its
  // own after the indent, and forgets it.
  void printNotes(int indent);
  // Until then every note is printed at once: the start-up loading may end
  // the process before anyone asks.
  void holdNotes() { held_ = true; }

  // A message or script that cannot be opened: the try ends with status 1.
  void markFailed() { failed_ = true; }
  bool failed() const { return failed_; }

 private:
  void note(std::string text);

  std::vector<std::string> notes_;
  bool held_ = false;
  bool failed_ = false;
};

// True in a try, with "would <what>" noted: the caller leaves the step
// undone and goes on as if it had succeeded. False in a real run.
bool describeInstead(Log& log, const std::string& what);

// A try's answer to whether a new file could be made in the directory
// ("" for the current one): it exists.
bool wouldTakeNewFile(const std::string& directory);

// Whether the file would open for appending, created when missing, as the
// log opens it; looks without creating or writing anything.
bool wouldOpenForAppending(const std::string& name);

// fopen of a file to write, or in a try a stream that keeps nothing, with
// "would <what>" noted, when the file's directory exists (nullptr, as fopen
// would give, when it does not).
FILE* openForWriting(Log& log, const std::string& name, const char* mode, const std::string& what);

// Text from a message or a file as one printable line: control characters
// and DEL shown as \xNN, so that none reaches the terminal.
std::string printableText(std::string_view text);
