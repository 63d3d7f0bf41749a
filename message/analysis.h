// Per-message analysis: reads one stored message into the run's analysed
// message (header, control lines, resolved addresses, dupe and loop checks).
// It knows nothing of scripts: the scan loop runs them afterwards.
#pragma once
#include "message/run_context.h"

// Opens run.log.currentFile and analyses it. The file stays open in
// run.message.msgFd until closeMessage or an action closes it. False
// (logged) when it cannot be opened.
bool analyseMessage(RunContext& run);

// Writes a changed header back and closes the message, unless an action
// already closed it.
void closeMessage(RunContext& run);

// Closes the message without writing its changed header: for an action
// that has removed the file.
void closeRemovedMessage(AnalysedMessage& m);

// The message's text after its header when the analysis kept it; nullptr
// when the caller must read the file through messageStream.
const std::string* keptMessageText(const AnalysedMessage& m);

// A stream over the open message file, made on first use; nullptr when
// the message is closed or no stream could be made.
FILE* messageStream(AnalysedMessage& m);

// An action changed run.message.header: the file gets it at the latest
// when the message is closed (in a try: noted as what would be done).
void noteHeaderChanged(RunContext& run);

// Writes a changed header to the file now ("Can't write" logged on
// failure).
void writeChangedHeader(RunContext& run);

// Called before anything that may read or change the message file behind
// the run's back (an external command, a write to a file a script names):
// the file gets the changed header first, and the readers after it read
// the file again.
void messageFileMayChange(RunContext& run);
