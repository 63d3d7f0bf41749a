// A full-screen program run in a detached tmux session of 80 by 25 on a
// server of its own, driven with send-keys and read with capture-pane.
// After the program ends the pane shows "[exit N]" below its console output.
#pragma once
#include <string>
#include <vector>

#include "tests/temp_dir.h"

class TmuxSession {
 public:
  TmuxSession(const TempDir& dir, const std::string& program);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names: "M-x", "F10", "Enter", "Escape", "Tab", "BTab", "Space",
  // "IC", "DC", "Home", "End", "Left", "Right", "Up", "Down", "C-F1".
  void keys(const std::vector<std::string>& names);
  // Characters typed as they are.
  void type(const std::string& text);
  // A left-button press and release at a screen cell (xterm mouse report).
  void click(int x, int y);

  std::string screen();
  std::string line(int y);
  // Polls the screen until it shows the text; false after ten seconds.
  bool waitFor(const std::string& text);
  // Polls until the screen no longer shows the text.
  bool waitGone(const std::string& text);
  // Waits for the program's end and returns its exit status, -1 on timeout.
  int waitExit();

 private:
  std::string tmux(const std::vector<std::string>& args);

  TempDir socketDir_;  // the server's socket, removed with the session
};
