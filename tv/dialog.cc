/*
 * Draws a framed window and turns keys, commands and clicks into the end of its modal loop.
 * Children see each event first, and the dialog acts only on what they leave. Esc and button
 * presses queue a command that returns through the event loop, while the close box calls endModal
 * directly. The result that execute() returns is the command given to endModal.
 */
#include "tv/dialog.h"

#include "tv/button.h"

namespace {
// Corners and lines in code page 437: upper left, horizontal, upper right,
// vertical, lower left, lower right.
// Double lines for the window in front, single lines behind it.
const uint8_t kActiveFrame[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
const uint8_t kPassiveFrame[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
}  // namespace

TDialog::TDialog(const TRect& bounds, std::string title) : TGroup(bounds), title(std::move(title)) {
  // Attaching the dialog, and fitScreen later, recompute its origin, so of the bounds only the
  // size lasts.
  options |= ofCentered;
}

// The owner keeps its front view last in the list, as attach appends.
bool TDialog::isActive() const {
  return owner != nullptr && !owner->children().empty() && owner->children().back() == this;
}

void TDialog::draw() {
  bool active = isActive();
  uint8_t frame = getColor(active ? 2 : 1);
  uint8_t inside = getColor(1);
  const uint8_t* box = active ? kActiveFrame : kPassiveFrame;
  int right = size.x - 1;
  int bottom = size.y - 1;
  writeChar(0, 0, box[0], frame);
  writeChar(1, 0, box[1], frame, size.x - 2);
  writeChar(right, 0, box[2], frame);
  for (int y = 1; y < bottom; ++y) {
    writeChar(0, y, box[3], frame);
    writeChar(1, y, ' ', inside, size.x - 2);
    writeChar(right, y, box[3], frame);
  }
  writeChar(0, bottom, box[4], frame);
  writeChar(1, bottom, box[1], frame, size.x - 2);
  writeChar(right, bottom, box[5], frame);

  std::string caption = " " + title + " ";
  writeStr((size.x - static_cast<int>(caption.size())) / 2, 0, caption, frame);
  if (active) {
    writeStr(2, 0, "[", frame);
    writeChar(3, 0, 0xFE, getColor(3));
    writeStr(4, 0, "]", frame);
  }
  TGroup::draw();
  for (int y = 1; y <= size.y; ++y) {
    shadowCell(size.x, y);
    shadowCell(size.x + 1, y);
  }
  for (int x = 2; x < size.x; ++x) shadowCell(x, size.y);
}

// A focused button wins over the default one. With neither present nothing is pressed, though
// Enter is still used up.
void TDialog::pressDefault() {
  if (auto* focused = dynamic_cast<TButton*>(current())) {
    focused->press();
    return;
  }
  for (TView* child : children()) {
    auto* button = dynamic_cast<TButton*>(child);
    if (button != nullptr && button->isDefault()) {
      button->press();
      return;
    }
  }
}

// An event that a child cleared arrives at the switch as evNothing and matches no case. Keys
// without a case return uncleared.
void TDialog::handleEvent(TEvent& event) {
  TGroup::handleEvent(event);
  switch (event.what) {
    case evKeyDown:
      switch (event.keyCode) {
        case kbTab:
        case kbShiftTab: selectNext(event.keyCode == kbShiftTab); break;
        case kbEsc: {
          TEvent cancel;
          cancel.what = evCommand;
          cancel.command = cmCancel;
          putEvent(cancel);
          break;
        }
        case kbEnter: pressDefault(); break;
        default: return;
      }
      clearEvent(event);
      break;
    case evCommand:
      if (event.command == cmOK || event.command == cmCancel) {
        endModal(event.command);
        clearEvent(event);
      } else if (event.command == cmClose) {
        // Closing is reported as cmCancel, so the caller need not tell the two apart.
        endModal(cmCancel);
        clearEvent(event);
      }
      break;
    case evMouseDown: {
      TPoint at = makeLocal(event.where);
      // Columns 2 to 4 of the top line are where draw() puts the close box, which is shown only
      // while the dialog is active.
      if (isActive() && at.y == 0 && at.x >= 2 && at.x <= 4) {
        endModal(cmCancel);
        clearEvent(event);
      }
      break;
    }
  }
}

const TPalette& TDialog::getPalette() const {
  // The grey dialog colours of the application palette.
  static const TPalette palette(
      "\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C");
  return palette;
}
