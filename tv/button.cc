/*
 * Draws a push button with a shadow and turns a click or key into a command. The command is not
 * carried out here: press() queues it, and it comes back as a separate event through a later
 * getEvent.
 */
#include "tv/button.h"

#include "tv/group.h"

TButton::TButton(const TRect& bounds, std::string title, uint16_t command, uint16_t flags)
    : TView(bounds), title_(std::move(title)), command_(command), flags_(flags) {
  // With both process flags the button is offered keys before and after the focused view, so its
  // hot key works while another control has the focus.
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
}

void TButton::draw() {
  uint8_t face = getColor(isFocused() ? 3 : isDefault() ? 2 : 1);
  uint8_t hot = getColor(5);
  uint8_t shadow = getColor(6);
  // The last column and the second line belong to the shadow. With size.x 12 the face is 11 wide,
  // and a title of 2 characters starts at column (11 - 2) / 2 = 4.
  int width = size.x - 1;
  writeChar(0, 0, ' ', face, width);
  int textWidth = cstrlen(title_);
  writeHotStr((width - textWidth) / 2, 0, title_, face, isFocused() ? face : hot);
  writeChar(width, 0, 0xDC, shadow);
  writeChar(1, 1, 0xDF, shadow, width);
}

void TButton::handleEvent(TEvent& event) {
  bool pressed = false;
  if (event.what == evMouseDown) {
    pressed = mouseInView(event.where);
  } else if (event.what == evKeyDown) {
    bool plainAllowed = owner != nullptr && owner->phase() == TGroup::phPostProcess;
    pressed =
        matchesHotKey(event, hotKey(title_), plainAllowed) || (isFocused() && event.keyCode == ' ');
  }
  if (pressed) {
    clearEvent(event);
    press();
  }
}

void TButton::press() {
  TEvent event;
  event.what = evCommand;
  event.command = command_;
  putEvent(event);
}

const TPalette& TButton::getPalette() const {
  // normal, default, focused, disabled, hot key, shadow
  static const TPalette palette("\x0A\x0B\x0C\x0D\x0E\x0F");
  return palette;
}
