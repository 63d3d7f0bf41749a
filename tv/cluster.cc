/*
 * Draws and operates a set of boxes, with the derived classes deciding what a mark and a press
 * mean for the value. sel_ is the item under the cursor and value is the transferred data; moving
 * changes sel_ and then calls movedTo, which lets radio buttons choose by moving alone. Drawing,
 * mouse hits and cursor placement all take their positions from column(), so they agree.
 */
#include "tv/cluster.h"

#include <algorithm>
#include <cstring>

#include "tv/group.h"

TCluster::TCluster(const TRect& bounds, std::vector<std::string> items)
    : TView(bounds), items_(std::move(items)) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  state |= sfCursorVis;
  setCursor(2, 0);
}

// Items fill a column downwards before the next one starts. With height 2 and text widths 4, 6 and
// 3, item 2 starts at column 6 + 6 = 12: five cells for the icon and one as a gap.
int TCluster::column(int item) const {
  if (size.y <= 0) return 0;
  int start = 0;
  int width = 0;
  for (int i = 0; i < item; ++i) {
    width = std::max(width, cstrlen(items_[i]));
    if ((i + 1) % size.y == 0) {
      start += width + 6;
      width = 0;
    }
  }
  return start;
}

void TCluster::drawBoxes(const char* icon, char marker) {
  uint8_t normal = getColor(1);
  uint8_t selected = getColor(2);
  uint8_t hot = getColor(3);
  for (int y = 0; y < size.y; ++y) writeChar(0, y, ' ', normal, size.x);
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    int x = column(i);
    int y = i % size.y;
    uint8_t colour = (isFocused() && i == sel_) ? selected : normal;
    int width = cstrlen(items_[i]) + 5;
    writeChar(x, y, ' ', colour, width);
    writeStr(x, y, icon, colour);
    if (mark(i)) writeChar(x + 2, y, static_cast<uint8_t>(marker), colour);
    writeHotStr(x + 5, y, items_[i], colour, hot);
  }
  // The cursor sits between the brackets. TApplication::redraw reads it after drawing, so a move
  // shows at once.
  setCursor(column(sel_) + 2, sel_ % size.y);
}

int TCluster::findItem(TPoint local) const {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    int x = column(i);
    // The icon and the text count as a hit; the gap column after them does not.
    if (local.y == i % size.y && local.x >= x && local.x < x + cstrlen(items_[i]) + 5) return i;
  }
  return -1;
}

void TCluster::moveTo(int item) {
  sel_ = item;
  movedTo(item);
}

void TCluster::movedTo(int) {}

void TCluster::handleEvent(TEvent& event) {
  int count = static_cast<int>(items_.size());
  // An empty cluster leaves here, before the remainders by count below.
  if (count == 0) return;
  if (event.what == evMouseDown) {
    int item = findItem(makeLocal(event.where));
    if (item >= 0) {
      moveTo(item);
      press(item);
    }
    clearEvent(event);
    return;
  }
  if (event.what != evKeyDown) return;
  bool plainAllowed = owner != nullptr && owner->phase() == TGroup::phPostProcess;
  for (int i = 0; i < count; ++i) {
    if (matchesHotKey(event, hotKey(items_[i]), plainAllowed)) {
      focus();
      moveTo(i);
      press(i);
      clearEvent(event);
      return;
    }
  }
  // Hot keys above work in every phase, but arrows and Space count only as the focused control,
  // not in the passes before and after it.
  if (!isFocused() || owner == nullptr || owner->phase() != TGroup::phFocused) return;
  switch (event.keyCode) {
    // Up and Down wrap: with 3 items, Up from item 0 gives (0 + 3 - 1) % 3 = 2. Left and Right
    // move by one column height and stay put when no item is there.
    case kbUp: moveTo((sel_ + count - 1) % count); break;
    case kbDown: moveTo((sel_ + 1) % count); break;
    case kbLeft:
      if (sel_ - size.y >= 0) moveTo(sel_ - size.y);
      break;
    case kbRight:
      if (sel_ + size.y < count) moveTo(sel_ + size.y);
      break;
    case ' ': press(sel_); break;
    default: return;
  }
  clearEvent(event);
}

const TPalette& TCluster::getPalette() const {
  // normal, focused item, hot key
  static const TPalette palette("\x10\x11\x12");
  return palette;
}

size_t TCluster::dataSize() const { return sizeof value; }
// Copied bytewise because TGroup packs the pieces without padding, so the record may be unaligned.
void TCluster::setData(const void* record) { std::memcpy(&value, record, sizeof value); }
void TCluster::getData(void* record) { std::memcpy(record, &value, sizeof value); }

void TCheckBoxes::draw() { drawBoxes(" [ ] ", 'X'); }
bool TCheckBoxes::mark(int item) const { return (value & (1u << item)) != 0; }
// Flips one bit: pressing item 2 turns value 1 into 5. The 16-bit value has room for items 0 to
// 15.
void TCheckBoxes::press(int item) { value = static_cast<uint16_t>(value ^ (1u << item)); }

void TRadioButtons::draw() { drawBoxes(" ( ) ", '\x07'); }
bool TRadioButtons::mark(int item) const { return value == item; }
void TRadioButtons::press(int item) { value = static_cast<uint16_t>(item); }
void TRadioButtons::movedTo(int item) { value = static_cast<uint16_t>(item); }
void TRadioButtons::setData(const void* record) {
  TCluster::setData(record);
  // A value beyond the last item puts the cursor on item 0 but is itself kept, so no button is
  // marked and getData returns it unchanged.
  sel_ = value < items_.size() ? value : 0;
}
