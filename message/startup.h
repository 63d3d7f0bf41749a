// Start-up loading: configuration, nodelist index, script, domain and AKA
// lists, in that order, from the current directory.
#pragma once
#include "message/run_context.h"

// Returns with everything loaded or ends the process with the loader's
// status (1, 2, 4, 6, 7 or 8), removing the busy flag. A stale busy flag
// removed on the way in (stalePid not 0) is logged as soon as the log's name
// is known.
void loadStartup(RunContext& run, int stalePid);
