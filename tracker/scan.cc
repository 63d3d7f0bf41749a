#include "tracker/scan.h"

#include <cstdio>
#include <string>

#include "common/dirscan.h"
#include "common/fields.h"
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
    run.log.progressLineOpen = true;
    if (!run.log.quiet) {
      std::printf("\r%79s\rScaning : %s", "", run.log.currentFile.c_str());
      writeLogf(run.log, LogMark::debug, "Scaning : %s", run.log.currentFile.c_str());
    }
    trackMessage(run);
  } while (findNext(found) == 0);
}
