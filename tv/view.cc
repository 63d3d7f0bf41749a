/*
 * Implements the base view by walking the owner chain: events and endModal go up it, origins add
 * up along it, and colour indices are mapped through its palettes. Drawing takes view-local
 * coordinates, makes them global and drops cells outside the clip before they reach TScreen. The
 * view without an owner ends each walk.
 */
#include "tv/view.h"

#include "tv/group.h"
#include "tv/screen.h"

TView::TView(const TRect& bounds) { setBounds(bounds); }

void TView::draw() {}

void TView::handleEvent(TEvent&) {}

void TView::getEvent(TEvent& event) {
  if (owner != nullptr)
    owner->getEvent(event);
  else
    event.what = evNothing;
}

void TView::putEvent(const TEvent& event) {
  if (owner != nullptr) owner->putEvent(event);
}

const TPalette& TView::getPalette() const {
  static const TPalette none;
  return none;
}

void TView::endModal(uint16_t command) {
  if (owner != nullptr) owner->endModal(command);
}

size_t TView::dataSize() const { return 0; }
void TView::setData(const void*) {}
void TView::getData(void*) {}
void TView::focusChanged(bool) {}

TRect TView::getBounds() const {
  return TRect(origin.x, origin.y, origin.x + size.x, origin.y + size.y);
}

void TView::setBounds(const TRect& bounds) {
  origin = bounds.a;
  size = TPoint{bounds.width(), bounds.height()};
}

TPoint TView::makeGlobal(TPoint local) const {
  for (const TView* v = this; v != nullptr; v = v->owner) {
    local.x += v->origin.x;
    local.y += v->origin.y;
  }
  return local;
}

TPoint TView::makeLocal(TPoint global) const {
  TPoint zero = makeGlobal(TPoint{});
  return TPoint{global.x - zero.x, global.y - zero.y};
}

bool TView::mouseInView(TPoint global) const { return getExtent().contains(makeLocal(global)); }

// The view must be the current one of its owner, and each owner of its own in turn. A view without
// an owner counts as focused.
bool TView::isFocused() const {
  for (const TView* v = this; v->owner != nullptr; v = v->owner)
    if (v->owner->current() != v) return false;
  return true;
}

void TView::focus() {
  if (owner != nullptr) owner->setCurrent(this);
}

uint8_t TView::getColor(int index) const {
  for (const TView* v = this; v != nullptr; v = v->owner) {
    const TPalette& palette = v->getPalette();
    if (palette.empty()) continue;
    // An index the palette has no entry for ends the walk with this fixed attribute.
    if (index < 1 || index > static_cast<int>(palette.size())) return 0x4F;
    // The cast keeps entries from 0x80 up positive where char is signed; a negative index would
    // fail the range check at the next palette.
    index = static_cast<uint8_t>(palette[index - 1]);
  }
  return static_cast<uint8_t>(index);
}

TRect TView::clipRect() const {
  TPoint zero = makeGlobal(TPoint{});
  TRect clip(zero.x, zero.y, zero.x + size.x, zero.y + size.y);
  // Each owner narrows the area, so a view reaching past any of them is cut there.
  for (const TView* v = owner; v != nullptr; v = v->owner) {
    TPoint at = v->makeGlobal(TPoint{});
    clip = clip.intersect(TRect(at.x, at.y, at.x + v->size.x, at.y + v->size.y));
  }
  return clip;
}

void TView::writeChar(int x, int y, uint8_t ch, uint8_t attr, int count) {
  TRect clip = clipRect();
  TPoint at = makeGlobal(TPoint{x, y});
  for (int i = 0; i < count; ++i, ++at.x)
    if (clip.contains(at)) TScreen::putCell(at.x, at.y, ch, attr);
}

void TView::writeGlyph(int x, int y, char32_t code, uint8_t attr) {
  TPoint at = makeGlobal(TPoint{x, y});
  if (clipRect().contains(at)) TScreen::putGlyph(at.x, at.y, code, attr);
}

void TView::writeStr(int x, int y, std::string_view text, uint8_t attr) {
  for (char c : text) writeChar(x++, y, static_cast<uint8_t>(c), attr);
}

void TView::writeHotStr(int x, int y, std::string_view text, uint8_t normal, uint8_t hot) {
  bool inHot = false;
  for (char c : text) {
    if (c == '~') {
      // A tilde takes no column: "~Alt-X~ Exit" fills 10 cells, the first 5 in the hot attribute.
      inHot = !inHot;
      continue;
    }
    writeChar(x++, y, static_cast<uint8_t>(c), inHot ? hot : normal);
  }
}

void TView::shadowCell(int x, int y) {
  TPoint at = makeGlobal(TPoint{x, y});
  // The shadow lies outside the view's own rectangle, so the owner's clip applies, or the whole
  // screen without an owner.
  TRect clip =
      owner != nullptr ? owner->clipRect() : TRect(0, 0, TScreen::width(), TScreen::height());
  if (clip.contains(at)) TScreen::shadowCell(at.x, at.y);
}
