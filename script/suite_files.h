// The suite's own files, which no name in a subject may have DELETEATTACH
// remove: the configuration, the three lists, the index, the busy flag, the
// log, the scripts of the run and the templates they name.
#pragma once
#include <string>

#include "message/run_context.h"

inline constexpr const char* kFallbackTemplate = "fwd.tpl";

// True when the path names one of them under any name (by device and inode).
bool isSuiteFile(const RunContext& run, const std::string& path);

// True when the path names a stored message that the scan takes: mail, not
// an attach.
bool isScannedMessage(const RunContext& run, const std::string& path);
