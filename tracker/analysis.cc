/*
 * Leaves the run context as it is; the analysis step does no work here.
 */
#include "tracker/analysis.h"

void analyseMessage(RunContext&) {}
