// TStatusLine: the bottom line with its key items. The application hands it
// every key press and every click on it before anything else sees them; a
// matching item turns the event into its command.
#pragma once
#include <string>
#include <vector>

#include "tv/view.h"

struct TStatusItem {
  std::string text;  // "~Alt-X~ Exit"
  uint16_t keyCode = 0;
  uint16_t command = 0;
};

// The items shown while the focused view's help context is in min..max.
struct TStatusDef {
  uint16_t min = 0;
  uint16_t max = 0xFFFF;
  std::vector<TStatusItem> items;
};

class TStatusLine : public TView {
 public:
  TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs);

  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;

  uint16_t context = 0;  // help context of the focused view

 private:
  const std::vector<TStatusItem>& items() const;

  std::vector<TStatusDef> defs_;
};
