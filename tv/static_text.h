// TStaticText: fixed text, broken into lines at "\n" and at word boundaries
// where a line is wider than the view. It never takes the focus.
#pragma once
#include <string>

#include "tv/view.h"

class TStaticText : public TView {
 public:
  TStaticText(const TRect& bounds, std::string text);

  void draw() override;
  const TPalette& getPalette() const override;

 protected:
  std::string text_;
};
