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

// The message's text after its header when the analysis kept it; nullptr
// when the caller must read the file.
const std::string* keptMessageText(const AnalysedMessage& m);

// Called before anything that may change the message file behind the
// run's back (an external command, a write to a file a script names): the
// readers after it read the file again.
void messageFileMayChange(AnalysedMessage& m);
