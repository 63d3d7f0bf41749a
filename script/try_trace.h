// What kelcheck --try prints: the analysis of each message as the scripts
// will see it, then one line for each script line the engine runs, with its
// outcome and, beneath it, what the dry run noted while it ran.
#pragma once
#include <string>

#include "script/engine.h"

void traceAnalysis(RunContext& run, bool opened);

// "route.scr:12: TOLISTED -> true"; line 0 for a script as a whole.
void traceScriptLine(RunContext& run, const std::string& script, int line, const std::string& text,
                     const std::string& outcome);

// A line read but not run: the script ends there.
void traceSkipped(RunContext& run, const std::string& script, int line, std::string text,
                  const std::string& reason);

// labelLine: where a jump to the label landed.
std::string controlOutcome(int code, const std::string& label, bool jumped, bool stopped,
                           int labelLine);
std::string conditionOutcome(const AnalysedMessage& message, const ScriptState& state, int code);
std::string actionOutcome(int code);
