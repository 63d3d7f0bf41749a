#include "tv/input_line.h"

#include <algorithm>
#include <cstring>

#include "tv/utf8.h"

TInputLine::TInputLine(const TRect& bounds, size_t limit) : TView(bounds), data_(limit, '\0') {
  options |= ofSelectable | ofFirstClick;
  state |= sfCursorVis;
}

std::string TInputLine::text() const {
  return std::string(data_.data(), strnlen(data_.data(), data_.size()));
}

void TInputLine::setText(const std::string& text) {
  size_t length = std::min(text.size(), data_.size() - 1);
  // The whole buffer is zeroed because getData copies all of it: the tail of a longer earlier text
  // would otherwise go out with the record.
  std::fill(data_.begin(), data_.end(), '\0');
  std::memcpy(data_.data(), text.data(), length);
}

void TInputLine::selectAll() {
  selStart_ = 0;
  selEnd_ = curPos_ = static_cast<int>(text().size());
  firstPos_ = 0;
  scrollToCursor();
}

void TInputLine::deleteSelection() {
  if (selStart_ >= selEnd_) return;
  std::string value = text();
  value.erase(selStart_, selEnd_ - selStart_);
  setText(value);
  // The cursor goes to where the selected text began, so a character typed over a selection is
  // inserted in its place.
  curPos_ = selStart_;
  selStart_ = selEnd_ = 0;
}

int TInputLine::nextPos(int at) const {
  std::string value = text();
  return at + static_cast<int>(charLength(std::string_view(value).substr(at)));
}

int TInputLine::prevPos(int at) const {
  // Characters are walked from the start of the text. With a two-byte character at offsets 1 and
  // 2, prevPos(3) steps to 1, finds that nextPos(1) is 3 and returns 1; prevPos(0) is 0.
  int pos = 0;
  while (pos < at && nextPos(pos) < at) pos = nextPos(pos);
  return pos;
}

void TInputLine::scrollToCursor() {
  // The first and last columns are left for the scroll arrows.
  int visible = std::max(size.x - 2, 1);
  if (firstPos_ > curPos_) firstPos_ = curPos_;
  // One cell for each character.
  int column = 0;
  for (int at = firstPos_; at < curPos_; at = nextPos(at)) ++column;
  // With 8 visible cells and the cursor 10 characters past firstPos_, column falls from 10 to 7
  // and firstPos_ moves 3 characters on, which puts the cursor in the last cell.
  for (; column >= visible; --column) firstPos_ = nextPos(firstPos_);
  setCursor(column + 1, 0);
}

void TInputLine::draw() {
  uint8_t colour = getColor(isFocused() ? 2 : 1);
  uint8_t selected = getColor(3);
  uint8_t arrows = getColor(4);
  std::string value = text();
  writeChar(0, 0, ' ', colour, size.x);
  int visible = size.x - 2;
  int at = firstPos_;
  int length = static_cast<int>(value.size());
  for (int i = 0; i < visible && at < length; ++i, at = nextPos(at)) {
    bool inSelection = isFocused() && at >= selStart_ && at < selEnd_;
    uint8_t attr = inSelection ? selected : colour;
    int bytes = nextPos(at) - at;
    if (bytes > 1)
      writeGlyph(1 + i, 0, utf8Decode(std::string_view(value).substr(at), bytes), attr);
    else
      writeChar(1 + i, 0, static_cast<uint8_t>(value[at]), attr);
  }
  if (firstPos_ > 0) writeChar(0, 0, 0x11, arrows);
  if (at < length) writeChar(size.x - 1, 0, 0x10, arrows);
}

void TInputLine::handleEvent(TEvent& event) {
  if (event.what == evMouseDown && mouseInView(event.where)) {
    int length = static_cast<int>(text().size());
    int column = makeLocal(event.where).x - 1;
    curPos_ = column < 0 ? prevPos(firstPos_) : firstPos_;
    for (; column > 0 && curPos_ < length; --column) curPos_ = nextPos(curPos_);
    selStart_ = selEnd_ = 0;
    scrollToCursor();
    clearEvent(event);
    return;
  }
  if (event.what != evKeyDown || !isFocused()) return;
  int length = static_cast<int>(text().size());
  bool hadSelection = selStart_ < selEnd_;
  switch (event.keyCode) {
    case kbLeft: curPos_ = prevPos(curPos_); break;
    case kbRight:
      if (curPos_ < length) curPos_ = nextPos(curPos_);
      break;
    case kbHome: curPos_ = 0; break;
    case kbEnd: curPos_ = length; break;
    case kbBack:
      if (hadSelection) {
        deleteSelection();
      } else if (curPos_ > 0) {
        int start = prevPos(curPos_);
        std::string value = text();
        value.erase(start, curPos_ - start);
        setText(value);
        curPos_ = start;
      }
      break;
    case kbDel:
      if (hadSelection) {
        deleteSelection();
      } else if (curPos_ < length) {
        std::string value = text();
        value.erase(curPos_, nextPos(curPos_) - curPos_);
        setText(value);
      }
      break;
    default: {
      if (event.charCode < ' ' || event.charCode == 0x7F) return;
      deleteSelection();
      std::string_view typed = event.typed();
      if (text().size() + typed.size() <= data_.size() - 1) {
        std::string value = text();
        value.insert(curPos_, typed);
        setText(value);
        curPos_ += static_cast<int>(typed.size());
      }
      break;
    }
  }
  selStart_ = selEnd_ = 0;
  scrollToCursor();
  clearEvent(event);
}

const TPalette& TInputLine::getPalette() const {
  // passive, focused, selection, scroll arrows
  static const TPalette palette("\x13\x13\x14\x15");
  return palette;
}

size_t TInputLine::dataSize() const { return data_.size(); }

void TInputLine::setData(const void* record) {
  std::memcpy(data_.data(), record, data_.size() - 1);
  data_.back() = '\0';
  selectAll();
}

void TInputLine::getData(void* record) { std::memcpy(record, data_.data(), data_.size()); }

void TInputLine::focusChanged(bool focused) {
  if (focused) selectAll();
}
