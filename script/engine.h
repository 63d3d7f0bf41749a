// The script engine: runs every script of the run's list over the current
// message, one command line at a time.
#pragma once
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
  bool useBusyFlags = true;  // the mailer's flags are honoured unless a script says otherwise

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
