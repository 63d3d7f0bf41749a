#include "script/engine.h"

void runScripts(RunContext&) {}
