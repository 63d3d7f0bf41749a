// TApplication: the program's screen, a menu bar on the top line, a status
// line on the bottom line and a desktop between them. Constructing it takes
// over the terminal and destroying it restores the terminal. Every event of
// the program, in modal dialogs too, comes from its getEvent; run() handles
// them until cmQuit. An end signal ends the program from there.
#pragma once
#include <deque>
#include <memory>

#include "tv/desktop.h"
#include "tv/group.h"
#include "tv/menu.h"
#include "tv/status_line.h"

class TApplication : public TGroup {
 public:
  // Each builder gets the whole screen and returns its view.
  using StatusLineBuilder = std::unique_ptr<TStatusLine> (*)(TRect);
  using MenuBarBuilder = std::unique_ptr<TMenuBar> (*)(TRect);
  using DeskTopBuilder = std::unique_ptr<TDeskTop> (*)(TRect);

  TApplication(StatusLineBuilder statusLine, MenuBarBuilder menuBar, DeskTopBuilder deskTop);
  ~TApplication() override;

  // False when there is no terminal to take over.
  static bool terminalUsable();
  // The standard desktop: the screen less its top and bottom lines.
  static std::unique_ptr<TDeskTop> initDeskTop(TRect bounds);

  void run();
  // Runs the view centred on the desktop until it ends; returns its command.
  uint16_t execView(TGroup& view);

  void getEvent(TEvent& event) override;
  // Called by getEvent when an end signal (tv/end_signals.h) has come, the
  // terminal already given back; it must not return. This one ends the
  // process with status 128 + the signal's number.
  virtual void endBySignal(int sig);
  void putEvent(const TEvent& event) override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;

  TDeskTop* deskTop = nullptr;
  TMenuBar* menuBar = nullptr;
  TStatusLine* statusLine = nullptr;

 private:
  void redraw();
  void fitScreen();

  std::deque<TEvent> pending_;
};
