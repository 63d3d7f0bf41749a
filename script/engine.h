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

void runScripts(RunContext& run);
void runScript(RunContext& run, const std::string& scriptName);

// Rewinds the script and reads up to the label line; false at the end of
// the file.
bool findLabel(FILE* script, const std::string& label, bool exactCase);

// Reads one script line as a 255-byte buffer would: at most 254 characters,
// the rest of a longer line coming as the next line. False at the end.
bool readScriptLine(FILE* script, std::string& line);
