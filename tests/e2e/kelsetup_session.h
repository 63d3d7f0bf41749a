// kelsetup in a tmux session, for the end-to-end tests that drive it.
#pragma once
#include <sstream>
#include <string>

#include "tests/e2e/tmux_session.h"

// The text of a dialog's input line after its label: the rest of the
// label's line up to the dialog's frame, without the blanks around it.
inline std::string dialogField(const std::string& screen, const std::string& label) {
  std::istringstream lines(screen);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find("  " + label + " ");
    if (at == std::string::npos || line.find("═") != std::string::npos) continue;
    std::string rest = line.substr(at + label.size() + 3);
    rest = rest.substr(0, rest.find("║"));
    size_t first = rest.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return rest.substr(first, rest.find_last_not_of(' ') - first + 1);
  }
  return "<no " + label + ">";
}

// kelsetup started in the directory, waited for until its desktop shows.
class Kelsetup : public TmuxSession {
 public:
  explicit Kelsetup(const TempDir& dir) : TmuxSession(dir, KELSETUP_BIN) {}

  bool started() { return waitFor("Alt-X Exit"); }
  // Chooses a menu item by the hot keys of its menu and item and waits for
  // a text of the dialog it opens.
  bool open(const std::string& menu, const std::string& item, const std::string& shows) {
    keys({menu, item});
    return waitFor(shows);
  }
  // Ends the dialog showing the text with the key.
  bool close(const std::string& key, const std::string& shows) {
    keys({key});
    return waitGone(shows);
  }
  int quit() {
    keys({"M-x"});
    return waitExit();
  }
  std::string field(const std::string& label) { return dialogField(screen(), label); }
};
