// The terminal under the view layer, through ncurses: cells of one byte in
// code page 437 with a PC colour attribute (background << 4 | foreground),
// or Unicode characters in a UTF-8 locale; keys and mouse clicks as events.
#pragma once
#include <cstdint>

#include "tv/event.h"

class TScreen {
 public:
  // True when standard input and output are a terminal of a known type.
  static bool usable();
  // Takes over the terminal (full screen, keys unbuffered, mouse where the
  // terminal or gpm offers one); stop() gives it back as it was.
  static void start();
  static void stop();

  static int width();
  static int height();

  static void putCell(int x, int y, uint8_t ch, uint8_t attr);
  // A Unicode character; only called in a UTF-8 locale.
  static void putGlyph(int x, int y, char32_t code, uint8_t attr);
  // Redraws the cell's character in the shadow colour.
  static void shadowCell(int x, int y);
  static void setCursor(int x, int y, bool visible);
  static void flush();

  // Waits for the next key or mouse event; evNothing when the screen was
  // resized (resized() then answers true once) or an end signal has come
  // (tv/end_signals.h).
  static TEvent readEvent();
  static bool resized();
};
