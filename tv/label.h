// TLabel: the caption of a control. A click on it, or Alt with its hot key,
// moves the focus to the control; it is drawn brighter while the control has
// the focus.
#pragma once
#include <string>

#include "tv/static_text.h"

class TLabel : public TStaticText {
 public:
  TLabel(const TRect& bounds, std::string text, TView* link);

  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;

 private:
  TView* link_;
};
