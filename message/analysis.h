// Per-message analysis: reads one stored message and runs the scripts on it.
#pragma once
#include "tracker/run_context.h"

// Works on run.log.currentFile.
void analyseMessage(RunContext& run);
