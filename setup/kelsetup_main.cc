// kelsetup: the full-screen editor of kelvane.cfg and the three list files.
// It holds the busy flag while it runs and writes all four files when the
// operator leaves it.
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/busy.h"
#include "common/exit_status.h"
#include "config/lists.h"
#include "config/main_config.h"
#include "setup/setup_app.h"
#include "tv/end_signals.h"

namespace {
termios savedMode;
bool modeSaved = false;

void restoreKeyMode() {
  if (modeSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

// Keys unbuffered and not echoed from the start, so that the version
// question takes one keystroke.
void enterKeyMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
  modeSaved = true;
  std::atexit(restoreKeyMode);
  termios keys = savedMode;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &keys);
}

// A hangup, interrupt, quit or terminate signal ends the run like a
// failure, writing nothing; the screen, where open, ends it itself.
void endIfSignalled() {
  if (int sig = endSignal()) exitRemovingBusy(128 + sig);
}

bool askContinue() {
  unsigned char key = 0;
  bool yes =
      waitForInput(STDIN_FILENO) && read(STDIN_FILENO, &key, 1) == 1 && std::toupper(key) == 'Y';
  endIfSignalled();
  return yes;
}
}  // namespace

int main() {
  catchEndSignals();
  int stalePid = 0;
  switch (takeBusyFlag(stalePid)) {
    case BusyTake::busy: std::fputs("Kelvane is busy", stdout); return exitDone;
    case BusyTake::notCreated:
      std::fputs("Fatal : Can't create kelvane.bsy\n", stdout);
      return exitConfiguration;
    case BusyTake::taken: break;
  }
  enterKeyMode();
  MainConfig config;
  ListFiles lists;
  loadConfigFile(config, askContinue);
  loadListFiles(lists);
  endIfSignalled();
  if (!TApplication::terminalUsable()) {
    std::fputs("Fatal : Can't open the terminal\n", stdout);
    exitRemovingBusy(exitConfiguration);
  }
  std::fflush(stdout);
  {
    SetupApp app(config, lists);
    app.run();
  }
  // A signal from here on lets the files be written whole.
  endIfSignalled();
  // The screen is restored: a file that cannot be replaced is reported here
  // and keeps its old contents.
  std::vector<std::string> failed;
  if (!writeConfigFile(config)) failed.push_back(kConfigFileName);
  for (const std::string& name : writeListFiles(lists)) failed.push_back(name);
  for (const std::string& name : failed) std::printf("Can't write %s\n", name.c_str());
  exitRemovingBusy(failed.empty() ? exitDone : exitConfiguration);
}
