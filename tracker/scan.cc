/*
 * Walks the files that match the configured mask and tracks them one at a time, passing the
 * current file name on through the log in the run context.
 */
#include "tracker/scan.h"

#include <string>

#include "common/dirscan.h"
#include "common/fields.h"
#include "outbound/node_busy.h"
#include "script/engine.h"

void scanMessages(RunContext& run) {
  std::string scanFiles = fieldText(run.config.scanFiles);
  SplitPath parts = splitPath(scanFiles);
  FindState found;
  if (findFirst(scanFiles, found) != 0) {
    writeLog(run.log, LogMark::warning, "Nothing to do");
    return;
  }
  do {
    run.log.currentFile = parts.drive + parts.directory + found.foundName;
    showScanProgress(run.log);
    trackMessage(run);
  } while (findNext(found) == 0);
  // Reached only after at least one file was tracked; the early return skips it.
  releaseNodes(run);
}
