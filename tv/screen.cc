#include "tv/screen.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>

#ifndef NCURSES_WIDECHAR
// This must be defined before curses.h is included, or the wide-character calls used below, such
// as setcchar and mvadd_wch, may not be declared.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "tv/end_signals.h"
#include "tv/utf8.h"

namespace {
// Waits for keys end at least this often: a signal that lands just before
// a wait begins cannot interrupt it and is seen at the end of the tick.
constexpr int kTickMs = 200;

bool unicode = false;
bool wasResized = false;

// Code page 437, upper half.
const char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

wchar_t unicodeOf(uint8_t ch) {
  // The table begins at 0x80, so 0xC4 reads entry 0x44.
  if (ch >= 0x80) return kHighHalf[ch - 0x80];
  switch (ch) {
    case 0x07: return 0x2022;
    case 0x10: return 0x25BA;
    case 0x11: return 0x25C4;
  }
  // The remaining control codes are drawn as blanks, so that none reaches the terminal as a
  // control character.
  return ch < 0x20 ? L' ' : ch;
}

// Without a Unicode locale only the line-drawing set of the terminal is left.
chtype fallbackOf(uint8_t ch) {
  switch (ch) {
    case 0xB3:
    case 0xBA: return ACS_VLINE;
    case 0xC4:
    case 0xCD: return ACS_HLINE;
    case 0xDA:
    case 0xC9: return ACS_ULCORNER;
    case 0xBF:
    case 0xBB: return ACS_URCORNER;
    case 0xC0:
    case 0xC8: return ACS_LLCORNER;
    case 0xD9:
    case 0xBC: return ACS_LRCORNER;
    case 0xC3: return ACS_LTEE;
    case 0xB4: return ACS_RTEE;
    case 0xB0:
    case 0xB1:
    case 0xB2: return ACS_CKBOARD;
    case 0xDB:
    case 0xFE: return ACS_BLOCK;
    case 0xDC:
    case 0xDF: return ' ';
    case 0x07: return ACS_BULLET;
    case 0x10: return ACS_RARROW;
    case 0x11: return ACS_LARROW;
  }
  return (ch >= 0x20 && ch < 0x7F) ? ch : '?';
}

// PC colour numbers to the terminal's.
const short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void cursesAttr(uint8_t attr, attr_t& flags, short& pair) {
  flags = A_NORMAL;
  pair = 0;
  // Only three bits make up the background; the top bit of the attribute is ignored.
  int background = (attr >> 4) & 7;
  bool bright = (attr & 8) != 0;
  if (!has_colors()) {
    // Without colours, backgrounds 0 and 1 are shown as normal and the others in reverse.
    if (background >= 2) flags |= A_REVERSE;
    if (bright) flags |= A_BOLD;
    return;
  }
  short foreground = kCursesColour[attr & 7];
  if (bright) {
    if (COLORS >= 16)
      foreground = static_cast<short>(foreground + 8);
    else
      flags |= A_BOLD;
  }
  static std::map<int, short> pairs;
  // Attribute 0x1F with 16 colours gives foreground 7 + 8 = 15 and background 1, so key 241. With
  // 8 colours the foreground stays 7, the key is 113 and brightness is left to A_BOLD.
  int key = foreground * 16 + background;
  auto found = pairs.find(key);
  if (found != pairs.end()) {
    pair = found->second;
    return;
  }
  // Numbering starts at 1 because pair 0 is the terminal's default. Once the pairs are used up, a
  // new combination is drawn in pair 0, with the bold flag kept if it was set.
  short next = static_cast<short>(pairs.size() + 1);
  if (next >= COLOR_PAIRS) return;
  init_pair(next, foreground, kCursesColour[background]);
  pairs[key] = next;
  pair = next;
}

TEvent keyEvent(uint16_t code, uint8_t ch = 0) {
  TEvent event;
  event.what = evKeyDown;
  event.keyCode = code;
  event.charCode = ch;
  return event;
}

// The rest of a UTF-8 character whose lead byte came: a terminal sends its
// bytes together. Bytes that do not complete a valid one are read again,
// one by one, and the lead byte stays a key of its own.
TEvent utf8KeyEvent(uint8_t lead) {
  std::string bytes(1, static_cast<char>(lead));
  // The following bytes should already be on their way, so the wait is cut to 30 ms; the normal
  // tick has to be restored before returning.
  timeout(30);
  while (bytes.size() < utf8LengthOf(lead)) {
    int next = getch();
    // ASCII and curses key codes above 0xFF cannot continue a character, so they are put back as
    // keys of their own.
    if (next == ERR || next < 0x80 || next > 0xFF) {
      if (next != ERR) ungetch(next);
      break;
    }
    bytes += static_cast<char>(next);
  }
  timeout(kTickMs);
  if (charLength(bytes) != bytes.size()) {
    // ungetch works as a stack, so the last byte is pushed first. If E2 82 is followed by 'A', 'A'
    // went back earlier and 82 goes on top of it; the next reads give 82, then 'A'.
    for (size_t i = bytes.size() - 1; i > 0; --i) ungetch(static_cast<unsigned char>(bytes[i]));
    return keyEvent(lead, lead);
  }
  TEvent event = keyEvent(lead, lead);
  std::memcpy(event.text, bytes.data(), bytes.size());
  event.textLength = static_cast<uint8_t>(bytes.size());
  return event;
}
}  // namespace

bool TScreen::usable() {
  int error = 0;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  // Given a place for the error code, setupterm returns on an unknown terminal; with a null
  // pointer it would print a message and exit the program.
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  // The lookup was only a test, so its terminal data is freed; initscr loads its own.
  del_curterm(cur_term);
  return true;
}

void TScreen::start() {
  // The locale must be set first: MB_CUR_MAX, nl_langinfo and initscr all go by it.
  std::setlocale(LC_ALL, "");
  // This holds in any multi-byte locale and makes putCell use wide characters; UTF-8 input and
  // text handling need the stricter test below.
  unicode = MB_CUR_MAX > 1;
  setUtf8Mode(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
  set_escdelay(25);
  initscr();
  // In raw mode Ctrl-C and similar keys arrive as input instead of raising signals.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  timeout(kTickMs);
  if (has_colors()) start_color();
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED, nullptr);
  // With no click interval, curses does not hold a press back to see whether it becomes a click.
  mouseinterval(0);
  // Modified and alternative key sequences that not every terminal
  // description lists.
  define_key("\033[1;5P", KEY_F(25));
  define_key("\033O5P", KEY_F(25));
  define_key("\033[1~", KEY_HOME);
  define_key("\033[4~", KEY_END);
  define_key("\033[H", KEY_HOME);
  define_key("\033[F", KEY_END);
  define_key("\033OH", KEY_HOME);
  define_key("\033OF", KEY_END);
}

void TScreen::stop() { endwin(); }

int TScreen::width() { return COLS; }
int TScreen::height() { return LINES; }

void TScreen::putCell(int x, int y, uint8_t ch, uint8_t attr) {
  // Cells outside the screen are dropped, so a view or a shadow may hang over the edge.
  if (x < 0 || y < 0 || x >= COLS || y >= LINES) return;
  attr_t flags;
  short pair;
  cursesAttr(attr, flags, pair);
  if (unicode) {
    wchar_t text[2] = {unicodeOf(ch), 0};
    cchar_t cell;
    setcchar(&cell, text, flags, pair, nullptr);
    mvadd_wch(y, x, &cell);
  } else {
    mvaddch(y, x, fallbackOf(ch) | flags | COLOR_PAIR(pair));
  }
}

void TScreen::putGlyph(int x, int y, char32_t code, uint8_t attr) {
  if (x < 0 || y < 0 || x >= COLS || y >= LINES) return;
  attr_t flags;
  short pair;
  cursesAttr(attr, flags, pair);
  // A cell holds one column: wide, combining and control characters show as
  // the replacement character.
  wchar_t text[2] = {static_cast<wchar_t>(code), 0};
  if (wcwidth(text[0]) != 1) text[0] = 0xFFFD;
  cchar_t cell;
  setcchar(&cell, text, flags, pair, nullptr);
  mvadd_wch(y, x, &cell);
}

void TScreen::shadowCell(int x, int y) {
  if (x < 0 || y < 0 || x >= COLS || y >= LINES) return;
  cchar_t cell;
  // The character is read back from curses' buffer, so whatever lies under the shadow must be
  // drawn first.
  if (mvin_wch(y, x, &cell) == ERR) return;
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t oldFlags;
  short oldPair;
  getcchar(&cell, text, &oldFlags, &oldPair, nullptr);
  attr_t flags;
  short pair;
  cursesAttr(0x08, flags, pair);
  // A_ALTCHARSET is kept because line-drawing characters from fallbackOf carry it; without it they
  // would turn into ordinary letters.
  setcchar(&cell, text, (oldFlags & A_ALTCHARSET) | flags, pair, nullptr);
  mvadd_wch(y, x, &cell);
}

void TScreen::setCursor(int x, int y, bool visible) {
  if (visible && x >= 0 && y >= 0 && x < COLS && y < LINES) {
    move(y, x);
    curs_set(1);
  } else {
    curs_set(0);
  }
}

void TScreen::flush() { refresh(); }

bool TScreen::resized() {
  bool was = wasResized;
  wasResized = false;
  return was;
}

TEvent TScreen::readEvent() {
  int ch = ERR;
  while (ch == ERR && endSignal() == 0) ch = getch();
  switch (ch) {
    case ERR: return TEvent{};
    case KEY_RESIZE: wasResized = true; return TEvent{};
    case KEY_MOUSE: {
      MEVENT mouse;
      TEvent event;
      if (getmouse(&mouse) != OK) return event;
      if (mouse.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))
        event.what = evMouseDown;
      else if (mouse.bstate & BUTTON1_RELEASED)
        event.what = evMouseUp;
      event.where = TPoint{mouse.x, mouse.y};
      return event;
    }
    case 27: {
      // Alt with a key arrives as Esc followed at once by the key.
      timeout(30);
      int next = getch();
      timeout(kTickMs);
      if (next != ERR && next > ' ' && next < 0x7F)
        return keyEvent(altCode(static_cast<char>(next)));
      if (next != ERR) ungetch(next);
      return keyEvent(kbEsc);
    }
    case '\r':
    case '\n':
    case KEY_ENTER: return keyEvent(kbEnter);
    case '\t': return keyEvent(kbTab);
    case KEY_BTAB: return keyEvent(kbShiftTab);
    case KEY_BACKSPACE:
    case 127:
    case 8: return keyEvent(kbBack);
    case KEY_UP: return keyEvent(kbUp);
    case KEY_DOWN: return keyEvent(kbDown);
    case KEY_LEFT: return keyEvent(kbLeft);
    case KEY_RIGHT: return keyEvent(kbRight);
    case KEY_HOME: return keyEvent(kbHome);
    case KEY_END: return keyEvent(kbEnd);
    case KEY_IC: return keyEvent(kbIns);
    case KEY_DC: return keyEvent(kbDel);
    case KEY_PPAGE: return keyEvent(kbPgUp);
    case KEY_NPAGE: return keyEvent(kbPgDn);
    case KEY_F(25): return keyEvent(kbCtrlF1);
  }
  if (ch >= KEY_F(1) && ch <= KEY_F(12))
    return keyEvent(static_cast<uint16_t>(kbF1 + ch - KEY_F(1)));
  if (ch <= 0xFF && utf8Mode() && utf8LengthOf(static_cast<unsigned char>(ch)) > 1)
    return utf8KeyEvent(static_cast<uint8_t>(ch));
  if (ch >= ' ' && ch <= 0xFF && ch != 0x7F)
    return keyEvent(static_cast<uint16_t>(ch), static_cast<uint8_t>(ch));
  return TEvent{};
}
