// Events, key codes and the standard commands of the view layer.
#pragma once
#include <cstdint>
#include <string_view>

#include "tv/geometry.h"

enum : uint16_t {
  evNothing = 0x000,
  evMouseDown = 0x001,
  evMouseUp = 0x002,
  evKeyDown = 0x010,
  evCommand = 0x100,
  evBroadcast = 0x200,
};
constexpr uint16_t evMouse = evMouseDown | evMouseUp;

// Key codes: a typed byte is its own code; other keys lie above 0xFF.
enum : uint16_t {
  kbEnter = 0x100,
  kbEsc,
  kbTab,
  kbShiftTab,
  kbBack,
  kbUp,
  kbDown,
  kbLeft,
  kbRight,
  kbHome,
  kbEnd,
  kbIns,
  kbDel,
  kbPgUp,
  kbPgDn,
  kbCtrlF1,
  kbF1 = 0x120,  // kbF1 + n - 1 is Fn, up to F12
  kbAltBase = 0x200,
};
constexpr uint16_t kbF10 = kbF1 + 9;

// Alt with a printable character; letters ignore case.
constexpr uint16_t altCode(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return (c > ' ' && c < 0x7F) ? static_cast<uint16_t>(kbAltBase | c) : 0;
}
constexpr uint16_t kbAltX = altCode('X');

enum : uint16_t {
  cmQuit = 1,
  cmMenu = 3,
  cmClose = 4,
  cmOK = 10,
  cmCancel = 11,
  cmHelp = 24,
};

struct TEvent {
  uint16_t what = evNothing;
  uint16_t keyCode = 0;  // evKeyDown
  uint8_t charCode = 0;  // evKeyDown: the byte typed (a UTF-8 character's first), 0 for other keys
  char text[4] = {};     // evKeyDown: the character's bytes, when textLength is set
  uint8_t textLength = 0;
  TPoint where;          // evMouse: screen position
  uint16_t command = 0;  // evCommand, evBroadcast

  // The bytes typed: the whole character, or else the one byte of charCode.
  std::string_view typed() const {
    if (textLength > 0) return std::string_view(text, textLength);
    return charCode != 0 ? std::string_view(reinterpret_cast<const char*>(&charCode), 1)
                         : std::string_view();
  }
};

// "~X~" marks a hot key: the upper-cased character after the first "~", or 0.
char hotKey(std::string_view text);

// Width of a text with its "~" marks left out.
int cstrlen(std::string_view text);

// True when the key event is the hot key: Alt with it, or the character alone
// when plainAllowed (the focused control did not want it).
bool matchesHotKey(const TEvent& event, char hot, bool plainAllowed);
