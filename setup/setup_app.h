// SetupApp: kelsetup's application, with its menu bar, status line and the
// actions of its commands. It edits the configuration record and the lists
// it is given; nothing reaches the disk while it runs.
#pragma once
#include <memory>

#include "config/lists.h"
#include "config/main_config.h"
#include "tv/application.h"

class SetupApp : public TApplication {
 public:
  SetupApp(MainConfig& config, ListFiles& lists);
  ~SetupApp() override;

  // F1 (cmHelp), in a dialog too, shows the help message; the event goes on.
  // An open menu closes on it first, and the help box opens no second one.
  void getEvent(TEvent& event) override;
  void handleEvent(TEvent& event) override;
  // Ends the run like a failure: nothing written, the busy flag removed.
  void endBySignal(int sig) override;

  static std::unique_ptr<TStatusLine> initStatusLine(TRect bounds);
  static std::unique_ptr<TMenuBar> initMenuBar(TRect bounds);

 private:
  void showHelp();
  void showAbout();

  MainConfig& config_;
  ListFiles& lists_;
  bool helpShown_ = false;
};
