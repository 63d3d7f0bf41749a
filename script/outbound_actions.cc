#include "script/outbound_actions.h"

void runOutboundAction(RunContext&, ScriptState&, int, const std::string&) {}
