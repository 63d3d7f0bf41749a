// TDeskTop: the patterned area between the menu bar and the status line on
// which dialogs run.
#pragma once
#include "tv/group.h"

class TDeskTop : public TGroup {
 public:
  explicit TDeskTop(const TRect& bounds);
  void draw() override;
};
