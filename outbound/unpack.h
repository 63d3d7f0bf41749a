// /U: unpacks the Type-2 packets of one directory into stored messages.
#pragma once
#include <string>

#include "message/run_context.h"

void unpackPackets(RunContext& run, const std::string& fromDirectory,
                   const std::string& toDirectory);
