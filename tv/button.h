// TButton: a push button that queues its command when pressed (click, Space
// while focused, Alt with its hot key, or the hot key alone when the focused
// control does not take letters). One button of a dialog may be the default.
#pragma once
#include <string>

#include "tv/view.h"

enum : uint16_t { bfNormal = 0, bfDefault = 1 };

class TButton : public TView {
 public:
  TButton(const TRect& bounds, std::string title, uint16_t command, uint16_t flags);

  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;

  void press();
  bool isDefault() const { return (flags_ & bfDefault) != 0; }

 private:
  std::string title_;
  uint16_t command_;
  uint16_t flags_;
};
