/*
 * Reads the "~" marks in texts and matches key events against them: "~O~K" is 2 columns wide and
 * answers to Alt-O.
 */
#include "tv/event.h"

#include <cctype>

char hotKey(std::string_view text) {
  size_t mark = text.find('~');
  // A mark at the very end has no character after it, so it gives no hot key.
  if (mark == std::string_view::npos || mark + 1 >= text.size()) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[mark + 1])));
}

int cstrlen(std::string_view text) {
  int length = 0;
  for (char c : text)
    if (c != '~') ++length;
  return length;
}

bool matchesHotKey(const TEvent& event, char hot, bool plainAllowed) {
  if (event.what != evKeyDown || hot == 0) return false;
  if (event.keyCode == altCode(hot)) return true;
  return plainAllowed && event.charCode != 0 && std::toupper(event.charCode) == hot;
}
