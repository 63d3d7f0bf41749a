/*
 * Checks a name purely as text, each test standing alone and answering true when the name has the
 * trait it looks for.
 */
#include "outbound/sender_names.h"

#include <climits>

#include "common/dirscan.h"

bool climbsOut(std::string_view name) {
  for (;;) {
    size_t slash = name.find('/');
    if (name.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) return false;
    name.remove_prefix(slash + 1);
  }
}

bool holdsControlByte(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

bool isLineDirective(char first) {
  return std::string_view("#^~!@-").find(first) != std::string_view::npos;
}

bool isCostlyMask(std::string_view name) {
  if (splitPath(name).name.size() > NAME_MAX) return true;
  // Stepping by two skips the escaped character, so two backslashes followed by a 1 do not count
  // as a back-reference.
  for (size_t i = name.find('\\'); i != std::string_view::npos && i + 1 < name.size();
       i = name.find('\\', i + 2)) {
    char next = name[i + 1];
    if (next == '{' || (next >= '1' && next <= '9')) return true;
  }
  return false;
}
