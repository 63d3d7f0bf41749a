// The scan loop: every stored message that the scan mask finds is analysed
// and then handed, still open, to the scripts.
#pragma once
#include "message/run_context.h"

void scanMessages(RunContext& run);
