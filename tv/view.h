// TView: a rectangle of the screen inside its owner group. It draws itself,
// handles the events routed to it, maps its colours through the palettes of
// its owners, and may carry a piece of a dialog's transfer record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tv/event.h"
#include "tv/geometry.h"

// Entry i (1-based) of a view's palette is the index of its colour i in the
// owner's palette; the application's palette holds the colour attributes.
// An empty palette passes the indices through unchanged.
using TPalette = std::string;

enum : uint16_t {
  ofSelectable = 0x001,
  ofFirstClick = 0x002,
  ofPreProcess = 0x010,
  ofPostProcess = 0x020,
  ofCentered = 0x300,
};

enum : uint16_t {
  sfCursorVis = 0x002,
};

class TGroup;

class TView {
 public:
  explicit TView(const TRect& bounds);
  virtual ~TView() = default;
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  virtual void draw();
  virtual void handleEvent(TEvent& event);
  // Asks the owner, and so in the end the application, for the next event.
  virtual void getEvent(TEvent& event);
  // Queues an event for the next getEvent of the application.
  virtual void putEvent(const TEvent& event);
  virtual const TPalette& getPalette() const;
  virtual void endModal(uint16_t command);

  // This view's piece of a transfer record.
  virtual size_t dataSize() const;
  virtual void setData(const void* record);
  virtual void getData(void* record);

  // Called by the owner when the view becomes or stops being its current one.
  virtual void focusChanged(bool focused);

  TRect getBounds() const;
  TRect getExtent() const { return TRect(0, 0, size.x, size.y); }
  void setBounds(const TRect& bounds);
  TPoint makeGlobal(TPoint local) const;
  TPoint makeLocal(TPoint global) const;
  bool mouseInView(TPoint global) const;
  bool isFocused() const;
  void focus();

  uint8_t getColor(int index) const;
  void writeChar(int x, int y, uint8_t ch, uint8_t attr, int count = 1);
  // A Unicode character (UTF-8 mode only).
  void writeGlyph(int x, int y, char32_t code, uint8_t attr);
  void writeStr(int x, int y, std::string_view text, uint8_t attr);
  // "~" switches between the two attributes.
  void writeHotStr(int x, int y, std::string_view text, uint8_t normal, uint8_t hot);
  // Darkens a cell beside the view (its shadow).
  void shadowCell(int x, int y);
  void setCursor(int x, int y) { cursor = TPoint{x, y}; }
  static void clearEvent(TEvent& event) { event.what = evNothing; }

  TGroup* owner = nullptr;
  TPoint origin, size, cursor;
  uint16_t options = 0;
  uint16_t state = 0;
  uint16_t helpCtx = 0;

 private:
  TRect clipRect() const;  // screen area this view may draw on
};
