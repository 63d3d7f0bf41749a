// Script actions that hand mail and files to the outbound, packets and JAM.
#pragma once
#include <string>

#include "script/engine.h"

void runOutboundAction(RunContext& run, ScriptState& state, int code, const std::string& argument);
