// kelvane: scans the netmail directory and runs the operator's scripts over
// every stored message.
#include <cstdio>
#include <new>
#include <string>

#include "common/busy.h"
#include "common/exit_status.h"
#include "common/fields.h"
#include "common/version.h"
#include "message/startup.h"
#include "outbound/unpack.h"
#include "tracker/scan.h"

namespace {
enum Switch { notSwitch = 0, help = 1, quiet = 2, scanMask = 3, onlyScript = 4, unpack = 5 };

constexpr KeywordEntry kSwitches[] = {{"/H", help},       {"/Q", quiet},  {"/F", scanMask},
                                      {"/S", onlyScript}, {"/U", unpack}, {"", 0}};

// Both passes move on by 1 plus this count, so they split the command line alike: after "/F mask"
// at index 1, the next switch is read at index 3.
int argumentsTaken(int code) {
  switch (code) {
    case scanMask:
    case onlyScript: return 1;
    case unpack: return 2;
    default: return 0;
  }
}

void printHelp() {
  std::fputs(
      "Command line arguments:\n"
      " /H - Display this help message.\n"
      " /Q - Quiet mode.\n"
      " /F <mask> - Scan files using <mask> instead of configuration file mask.\n"
      " /S <script> - Execute only one script <script>.\n"
      " /U <fromdir> <todir> - Unpack PKT from directory <fromdir> to directory <todir>.\n",
      stdout);
}

// Checks every argument before anything is loaded; sets quiet mode.
void firstPass(int argc, char** argv, Log& log) {
  for (int i = 1; i < argc;) {
    int code = lookupKeyword(kSwitches, argv[i], notSwitch, false);
    if (code == notSwitch) {
      std::printf("Unknown command line argument : %s\nTry KELVANE /H.\n", argv[i]);
      exitRemovingBusy(exitBadArgument);
    }
    if (code == help) {
      printHelp();
      exitRemovingBusy(exitDone);
    }
    // Set in this pass so that it already holds while loadStartup runs between the two passes.
    if (code == quiet) log.quiet = true;
    int taken = argumentsTaken(code);
    // The last value stands at i + taken, which must be below argc. For "/U in", argc is 3 and i
    // is 1, so 1 + 2 >= 3 reports the missing directory. secondPass relies on this and reads argv
    // without testing again.
    if (i + taken >= argc) {
      std::printf("Missing argument for %s\nTry KELVANE /H.\n", argv[i]);
      exitRemovingBusy(exitBadArgument);
    }
    // These are the two values that secondPass copies with setFieldText. Text of exactly kTextMax
    // characters is still accepted.
    if ((code == scanMask || code == onlyScript) && std::string(argv[i + 1]).size() > kTextMax) {
      std::printf("Argument of %s is longer than %zu characters\nTry KELVANE /H.\n", argv[i],
                  kTextMax);
      exitRemovingBusy(exitBadArgument);
    }
    i += 1 + taken;
  }
}

// Must follow loadStartup, as the switches override what was loaded. They take effect in the order
// given, so an unpack runs before any switch to its right has been applied.
void secondPass(int argc, char** argv, RunContext& run) {
  for (int i = 1; i < argc;) {
    int code = lookupKeyword(kSwitches, argv[i], notSwitch, false);
    if (code == scanMask) {
      setFieldText(run.config.scanFiles, argv[i + 1]);
    } else if (code == onlyScript) {
      ScriptEntry only{};
      setFieldText(only.scriptPath, argv[i + 1]);
      // The single entry replaces the whole list; if /S is given twice, the last one stays.
      run.scriptList.assign(1, only);
    } else if (code == unpack) {
      unpackPackets(run, argv[i + 1], argv[i + 2]);
    }
    i += 1 + argumentsTaken(code);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("Kelvane %s netmail tracker for FidoNet-technology nodes\n", kTrackerVersion);
  int stalePid = 0;
  switch (takeBusyFlag(stalePid)) {
    // A plain return, because this run did not take the flag and must leave it in place.
    case BusyTake::busy: std::fputs("Kelvane is busy\n", stdout); return exitDone;
    case BusyTake::notCreated:
      std::fputs("Fatal : Can't create kelvane.bsy\n", stdout);
      return exitConfiguration;
    case BusyTake::taken: break;
  }

  // Declared outside the try block so that the handler can still write to its log.
  RunContext run;
  try {
    firstPass(argc, argv, run.log);
    loadStartup(run, stalePid);
    secondPass(argc, argv, run);
    scanMessages(run);
  } catch (const std::bad_alloc&) {
    // What ran short has been unwound and freed; should even the log line
    // find no memory, the run still ends the same way.
    try {
      writeLog(run.log, LogMark::error, "Not Enough memmory.");
    } catch (const std::bad_alloc&) {
    }
    exitRemovingBusy(exitOutOfMemory);
  }

  std::fputs("\n", stdout);
  releaseBusyFlag();
  return exitDone;
}
