// The script engine: runs every script of the run's list over the current
// message, one command line at a time.
#pragma once
#include <cstdio>
#include <string>

#include "message/run_context.h"

// One script's state over one message.
struct ScriptState {
  bool result = true;
  bool previousResult = true;
  bool pendingNot = false;
  bool pendingAnd = false;
  bool pendingOr = false;
  bool pendingXor = false;
  bool exactCase = true;
  bool breakOnFalse = true;
  bool useBusyFlags = false;

  // Conditions call this with their outcome.
  void setResult(bool outcome) {
    previousResult = result;
    result = outcome;
  }
};

// Analyses run.log.currentFile, runs the scripts over it and closes it. In
// a try (message/dry_run.h) the analysis and every script line run are
// traced on standard output.
void trackMessage(RunContext& run);

void runScripts(RunContext& run);
void runScript(RunContext& run, const std::string& scriptName);

// An open script read line by line, with the number of the physical line
// each piece comes from (a line too long for one read gives two pieces).
class ScriptLines {
 public:
  explicit ScriptLines(FILE* file) : file_(file) {}
  bool read(std::string& line);
  void rewind();
  int number() const { return number_; }

 private:
  FILE* file_;
  int number_ = 0;
  bool lineEnded_ = true;
};

// Rewinds the script and reads up to the label line; false at the end of
// the file.
bool findLabel(ScriptLines& script, const std::string& label, bool exactCase);

// Reads one script line as a 255-byte buffer would: at most 254 characters,
// the rest of a longer line coming as the next line. False at the end.
bool readScriptLine(FILE* script, std::string& line);
