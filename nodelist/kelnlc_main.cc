// kelnlc: compiles the nodelists named in kelnlc.ctl into kelvane.ndx.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "common/busy.h"
#include "common/fields.h"
#include "common/version.h"
#include "nodelist/kelnlc.h"
#include "nodelist/node_index.h"

namespace {
constexpr const char* kControlFileName = "kelnlc.ctl";
// The index grows here and replaces kelvane.ndx only when the run ends
// normally, so the tracker never loads a half-written one.
constexpr const char* kNewIndexName = "kelvane.ndx.new";
constexpr size_t kStreamBuffer = 1 << 16;

constexpr KeywordEntry kSwitches[] = {{"/H", 1}, {"", 0}};

// kelnlc's exit statuses, as its manual page lists them.
enum CompilerStatus : int {
  compiled = 0,         // also for /H and "Kelvane is busy"
  compileFailed = 1,    // kelnlc.ctl or the index cannot be opened or written
  unknownArgument = 3,  // as kelvane's
};

void checkArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (lookupKeyword(kSwitches, argv[i], 0, false) != 0) {
      std::fputs("Command line arguments:\n /H - Display this help message\n", stdout);
      exitRemovingBusy(compiled);
    }
    std::printf("Unknown command line argument : %s\nTry KELNLC /H.\n", argv[i]);
    exitRemovingBusy(unknownArgument);
  }
}

// A fresh file, never one reached through a link left at that name.
FILE* createNewIndex() {
  unlink(kNewIndexName);
  int fd = open(kNewIndexName, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return nullptr;
  FILE* index = fdopen(fd, "wb");
  if (index == nullptr) close(fd);
  return index;
}

// Closes the new index and puts it in place of the old one.
bool commitNewIndex(FILE* index) {
  bool written = std::fflush(index) == 0 && !std::ferror(index);
  written = std::fclose(index) == 0 && written;
  if (written && std::rename(kNewIndexName, kNodeIndexName) == 0) return true;
  unlink(kNewIndexName);
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  // Progress is printed per record: a full buffer keeps a large nodelist
  // bound by reading, not by the console.
  std::setvbuf(stdout, nullptr, _IOFBF, kStreamBuffer);
  FILE* control = std::fopen(kControlFileName, "r");
  std::printf("Kelvane %s Nodelist Compiler for FidoNet-technology nodes\n", kTrackerVersion);
  int stalePid = 0;
  // Only a lost flag stops it: a directory that refuses the flag refuses
  // the index too.
  if (takeBusyFlag(stalePid) == BusyTake::busy) {
    std::fputs("Kelvane is busy\n", stdout);
    return compiled;
  }
  checkArguments(argc, argv);
  if (control == nullptr) {
    std::fputs("Can't open kelnlc.ctl\n", stdout);
    exitRemovingBusy(compileFailed);
  }
  FILE* index = createNewIndex();
  if (index == nullptr) {
    std::fputs("Can't create kelvane.ndx\n", stdout);
    exitRemovingBusy(compileFailed);
  }
  std::setvbuf(index, nullptr, _IOFBF, kStreamBuffer);

  NodelistCompiler compiler;
  compiler.index = index;
  compiler.console = stdout;
  processControlFile(compiler, control);
  std::fclose(control);
  if (!commitNewIndex(index)) {
    std::fputs("Can't create kelvane.ndx\n", stdout);
    exitRemovingBusy(compileFailed);
  }
  std::fputc('\n', stdout);
  exitRemovingBusy(compiled);
}
