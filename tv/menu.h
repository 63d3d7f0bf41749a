// The menu bar on the top line and its pull-down menus. Alt with a menu's
// hot key, F10 (cmMenu) or a click opens a menu with its first item lit;
// the arrows move, Enter or the item's hot key chooses, Esc closes. A chosen
// item's command is queued as a command event. Item accelerators (Alt-X...)
// work while no menu is open.
#pragma once
#include <string>
#include <vector>

#include "tv/view.h"

struct TMenuItem {
  std::string name;  // empty for a separator line
  uint16_t command = 0;
  uint16_t keyCode = 0;
  std::string param;  // the accelerator as shown, "Alt-X"
  uint16_t helpCtx = 0;
};

struct TSubMenu {
  std::string name;
  std::vector<TMenuItem> items;
};

// A pulled-down menu, shown over everything while the menu bar tracks it.
class TMenuBox : public TView {
 public:
  TMenuBox(const TSubMenu& menu, TPoint at);

  void draw() override;
  const TPalette& getPalette() const override;
  int itemAt(TPoint global) const;  // -1 for none or a separator

  const TSubMenu& menu;
  int current = 0;
};

class TMenuBar : public TView {
 public:
  TMenuBar(const TRect& bounds, std::vector<TSubMenu> menus);

  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  // True while a menu is pulled down.
  bool isOpen() const { return lit_ >= 0; }

 private:
  int titleX(int menu) const;
  int titleAt(int x) const;
  int stepItem(int menu, int from, int step) const;
  // Runs the menus from the given one until a choice or a close; returns the
  // chosen command or 0.
  uint16_t track(int menu);

  std::vector<TSubMenu> menus_;
  int lit_ = -1;  // the open menu's title
};
