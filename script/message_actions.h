// Script actions on the current message and on files beside it.
#pragma once
#include <string>

#include "script/engine.h"

void runMessageAction(RunContext& run, ScriptState& state, int code, const std::string& argument);
