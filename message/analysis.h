// Per-message analysis: reads one stored message into the run's analysed
// message (header, control lines, resolved addresses, dupe and loop checks).
// It knows nothing of scripts: the scan loop runs them afterwards.
#pragma once
#include "message/run_context.h"

// Opens run.log.currentFile and analyses it. The file stays open in
// run.message.msgFile until closeMessage or an action closes it. False
// (logged) when it cannot be opened.
bool analyseMessage(RunContext& run);

// Closes the message unless an action already did.
void closeMessage(AnalysedMessage& m);
