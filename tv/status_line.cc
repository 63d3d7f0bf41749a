#include "tv/status_line.h"

TStatusLine::TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs)
    : TView(bounds), defs_(std::move(defs)) {
  options |= ofPreProcess;
}

const std::vector<TStatusItem>& TStatusLine::items() const {
  static const std::vector<TStatusItem> none;
  // The ranges include both ends, and the first match wins where they overlap.
  for (const TStatusDef& def : defs_)
    if (context >= def.min && context <= def.max) return def.items;
  return none;
}

void TStatusLine::draw() {
  uint8_t normal = getColor(1);
  writeChar(0, 0, ' ', normal, size.x);
  int x = 0;
  for (const TStatusItem& item : items()) {
    writeHotStr(x + 1, 0, item.text, normal, getColor(3));
    x += cstrlen(item.text) + 2;
  }
}

void TStatusLine::handleEvent(TEvent& event) {
  int x = 0;
  int clicked =
      event.what == evMouseDown && mouseInView(event.where) ? makeLocal(event.where).x : -1;
  for (const TStatusItem& item : items()) {
    int width = cstrlen(item.text) + 2;
    bool hit = (event.what == evKeyDown && item.keyCode != 0 && event.keyCode == item.keyCode) ||
               (clicked >= x && clicked < x + width);
    if (hit && item.command != 0) {
      event.what = evCommand;
      event.command = item.command;
      return;
    }
    x += width;
  }
}

const TPalette& TStatusLine::getPalette() const {
  static const TPalette palette("\x02\x03\x04\x05\x06\x07");
  return palette;
}
