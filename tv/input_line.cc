#include "tv/input_line.h"

#include <algorithm>
#include <cstring>

TInputLine::TInputLine(const TRect& bounds, size_t limit) : TView(bounds), data_(limit, '\0') {
  options |= ofSelectable | ofFirstClick;
  state |= sfCursorVis;
}

std::string TInputLine::text() const { return std::string(data_.data(), strnlen(data_.data(), data_.size())); }

void TInputLine::setText(const std::string& text) {
  size_t length = std::min(text.size(), data_.size() - 1);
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
  curPos_ = selStart_;
  selStart_ = selEnd_ = 0;
}

void TInputLine::scrollToCursor() {
  int visible = std::max(size.x - 2, 1);
  if (firstPos_ > curPos_) firstPos_ = curPos_;
  if (curPos_ - firstPos_ >= visible) firstPos_ = curPos_ - visible + 1;
  setCursor(curPos_ - firstPos_ + 1, 0);
}

void TInputLine::draw() {
  uint8_t colour = getColor(isFocused() ? 2 : 1);
  uint8_t selected = getColor(3);
  uint8_t arrows = getColor(4);
  std::string value = text();
  writeChar(0, 0, ' ', colour, size.x);
  int visible = size.x - 2;
  for (int i = 0; i < visible && firstPos_ + i < static_cast<int>(value.size()); ++i) {
    int at = firstPos_ + i;
    bool inSelection = isFocused() && at >= selStart_ && at < selEnd_;
    writeChar(1 + i, 0, static_cast<uint8_t>(value[at]), inSelection ? selected : colour);
  }
  if (firstPos_ > 0) writeChar(0, 0, 0x11, arrows);
  if (static_cast<int>(value.size()) - firstPos_ > visible) writeChar(size.x - 1, 0, 0x10, arrows);
}

void TInputLine::handleEvent(TEvent& event) {
  if (event.what == evMouseDown && mouseInView(event.where)) {
    int length = static_cast<int>(text().size());
    curPos_ = std::clamp(firstPos_ + makeLocal(event.where).x - 1, 0, length);
    selStart_ = selEnd_ = 0;
    scrollToCursor();
    clearEvent(event);
    return;
  }
  if (event.what != evKeyDown || !isFocused()) return;
  int length = static_cast<int>(text().size());
  bool hadSelection = selStart_ < selEnd_;
  switch (event.keyCode) {
    case kbLeft:
      if (curPos_ > 0) --curPos_;
      break;
    case kbRight:
      if (curPos_ < length) ++curPos_;
      break;
    case kbHome:
      curPos_ = 0;
      break;
    case kbEnd:
      curPos_ = length;
      break;
    case kbBack:
      if (hadSelection) {
        deleteSelection();
      } else if (curPos_ > 0) {
        std::string value = text();
        value.erase(--curPos_, 1);
        setText(value);
      }
      break;
    case kbDel:
      if (hadSelection) {
        deleteSelection();
      } else if (curPos_ < length) {
        std::string value = text();
        value.erase(curPos_, 1);
        setText(value);
      }
      break;
    default:
      if (event.charCode < ' ' || event.charCode == 0x7F) return;
      deleteSelection();
      if (text().size() < data_.size() - 1) {
        std::string value = text();
        value.insert(value.begin() + curPos_, static_cast<char>(event.charCode));
        setText(value);
        ++curPos_;
      }
      break;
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
