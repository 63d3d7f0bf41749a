// Script conditions: each tests the current message and sets the result.
#pragma once
#include <string>

#include "script/engine.h"

void runCondition(RunContext& run, ScriptState& state, int code, const std::string& argument);
