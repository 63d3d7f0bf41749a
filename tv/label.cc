/*
 * Draws the caption and passes the focus to the linked view on a click or hot key. The event is
 * cleared only if that view is selectable; otherwise it travels on.
 */
#include "tv/label.h"

#include "tv/group.h"

TLabel::TLabel(const TRect& bounds, std::string text, TView* link)
    : TStaticText(bounds, std::move(text)), link_(link) {
  options |= ofPreProcess | ofPostProcess;
}

void TLabel::draw() {
  bool light = link_ != nullptr && link_->isFocused();
  uint8_t colour = getColor(light ? 2 : 1);
  writeChar(0, 0, ' ', colour, size.x);
  writeHotStr(1, 0, text_, colour, getColor(3));
}

void TLabel::handleEvent(TEvent& event) {
  bool chosen = false;
  if (event.what == evMouseDown) {
    chosen = mouseInView(event.where);
  } else if (event.what == evKeyDown) {
    // The hot key without Alt counts only in the post-process phase, since before that a plain
    // letter may be meant for a focused input line.
    bool plainAllowed = owner != nullptr && owner->phase() == TGroup::phPostProcess;
    chosen = matchesHotKey(event, hotKey(text_), plainAllowed);
  }
  if (chosen && link_ != nullptr && (link_->options & ofSelectable)) {
    link_->focus();
    clearEvent(event);
  }
}

const TPalette& TLabel::getPalette() const {
  // normal, lit, hot key
  static const TPalette palette("\x07\x08\x09");
  return palette;
}
