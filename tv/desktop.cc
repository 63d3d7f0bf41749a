/*
 * Paints the whole background first, so that the group's views appear over it.
 */
#include "tv/desktop.h"

TDeskTop::TDeskTop(const TRect& bounds) : TGroup(bounds) {}

void TDeskTop::draw() {
  uint8_t colour = getColor(1);
  for (int y = 0; y < size.y; ++y) writeChar(0, y, 0xB0, colour, size.x);
  TGroup::draw();
}
