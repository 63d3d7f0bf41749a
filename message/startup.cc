/*
 * Loads what a run needs and decides, file by file, whether a failure ends the run. The
 * configuration comes first because it names the log and its levels, and each later step reports
 * through that log. Each list is then read inside loadOrExit, which turns a failed allocation into
 * a logged error and an exit status. A missing index or script list costs only a warning, while
 * the domain list must be there and hold something.
 */
#include "message/startup.h"

#include <cstdio>
#include <new>

#include "common/busy.h"
#include "common/exit_status.h"
#include "common/fields.h"

namespace {
// A list node that cannot be had ends the run with the file's own status.
template <typename Load>
void loadOrExit(RunContext& run, Load load, const char* outOfMemory, ExitStatus status) {
  // Catches only bad_alloc; another exception passes through to the caller.
  try {
    load();
  } catch (const std::bad_alloc&) {
    writeLog(run.log, LogMark::error, outOfMemory);
    exitRemovingBusy(status);
  }
}
}  // namespace

void loadStartup(RunContext& run, int stalePid) {
  readConfigFile(run.config);
  run.log.fileName = fieldText(run.config.logFile);
  // Until this is set, levels is 0 and writeLog drops every line, so nothing can be logged
  // earlier.
  run.log.levels = run.config.logLevels;
  // An error of a past run: it was killed.
  if (stalePid != 0)
    writeLogf(run.log, LogMark::error, "Removed stale %s of process %d", kBusyFlagName, stalePid);

  std::fputs("Loading KELVANE.NDX...\n", stdout);
  loadOrExit(
      run,
      [&] {
        switch (run.nodeIndex.load()) {
          case NodeIndex::Load::missing:
            writeLog(run.log, LogMark::warning, "Can't open kelvane.ndx, run nodelist compiler.");
            break;
          case NodeIndex::Load::empty:
            writeLog(run.log, LogMark::error,
                     "File kelvane.ndx is empty or corrupt, run nodelist compiler.");
            // Does not return, so no break is needed before the next case.
            exitRemovingBusy(exitIndex);
          case NodeIndex::Load::loaded: break;
        }
      },
      "Not Enough memmory to load kelvane.ndx.", exitOutOfMemory);

  std::fputs("Loading KELVANE.MSK...\n", stdout);
  loadOrExit(
      run,
      [&] {
        // No script list is no reason to stop: all three failures let the run go on with the list
        // as readListFile left it.
        switch (readListFile(kScriptListName, run.scriptList)) {
          case ListRead::missing:
          case ListRead::unreadable:
            writeLog(run.log, LogMark::warning,
                     "Can't open kelvane.msk, scaning without any user script.");
            break;
          case ListRead::empty:
            writeLog(run.log, LogMark::warning,
                     "File kelvane.msk is empty or corrupt, scaning without any user script.");
            break;
          case ListRead::loaded: break;
        }
      },
      "Not Enough memmory to load kelvane.msk.", exitOutOfMemory);

  std::fputs("Loading KELVANE.DMN...\n", stdout);
  loadOrExit(
      run,
      [&] {
        switch (readListFile(kDomainListName, run.domainList)) {
          case ListRead::missing:
          case ListRead::unreadable:
            writeLog(run.log, LogMark::error, "Can't open kelvane.dmn, run setup utility.");
            exitRemovingBusy(exitDomains);
          case ListRead::empty:
            writeLog(run.log, LogMark::error,
                     "File kelvane.dmn is empty or corrupt, run setup utility.");
            exitRemovingBusy(exitDomains);
          case ListRead::loaded: break;
        }
      },
      "Not Enough memmory to load kelvane.dmn.", exitOutOfMemory);

  // The result is ignored, so a missing or empty AKA list passes without a log line; only lack of
  // memory ends the run, with a status of its own.
  loadOrExit(
      run, [&] { readListFile(kAkaListName, run.akaList); },
      "Not Enough memmory to load kelvane.aka.", exitAkaOutOfMemory);
}
