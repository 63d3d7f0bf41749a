// TDialog: a framed window with a title and a close box, centred in its
// owner, run modally. Tab and Shift-Tab move the focus, Enter presses the
// focused or the default button, Esc and the close box end it with cmCancel,
// cmOK and cmCancel end it with themselves.
#pragma once
#include <string>

#include "tv/group.h"

class TDialog : public TGroup {
 public:
  TDialog(const TRect& bounds, std::string title);

  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;

  const std::string title;

 private:
  bool isActive() const;
  void pressDefault();
};
