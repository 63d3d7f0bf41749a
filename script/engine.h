// The script engine: runs the scripts of the run's list over the current
// message.
#pragma once
#include "tracker/run_context.h"

void runScripts(RunContext& run);
