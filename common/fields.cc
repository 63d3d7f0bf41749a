/*
 * Splits lines into fields and matches words against tables. The view overload of nextField does
 * the scanning and the string overload copies its result, so both cut and advance alike.
 * lookupKeyword compares through equalIgnoringCase unless exact case is asked for.
 */
#include "common/fields.h"

#include <algorithm>
#include <cstdio>

size_t nextField(std::string_view line, std::string_view& field, size_t pos, char separator) {
  field = {};
  if (pos >= line.size()) return pos;
  const char* at = line.data() + pos;
  const char* end = line.data() + line.size();
  while (at != end && *at == separator) ++at;
  const char* start = at;
  while (at != end && *at != separator) ++at;
  // Only the stored text is cut: at has already passed the whole field, so an overlong tail is
  // never returned as the next field.
  field = std::string_view(start, std::min(static_cast<size_t>(at - start), kTextMax));
  while (at != end && *at == separator) ++at;
  // With "a,,b" and a comma, the first call returns 3, the start of "b", and the second returns 4,
  // the line's size.
  return static_cast<size_t>(at - line.data());
}

size_t nextField(std::string_view line, std::string& field, size_t pos, char separator) {
  std::string_view view;
  pos = nextField(line, view, pos, separator);
  field.assign(view);
  return pos;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

int lookupKeyword(const KeywordEntry* table, std::string_view word, int defaultCode,
                  bool exactCase) {
  for (const KeywordEntry* entry = table; entry->code != 0; ++entry) {
    if (exactCase ? word == entry->text : equalIgnoringCase(word, entry->text)) return entry->code;
  }
  return defaultCode;
}

void clearBuffer(void* area, size_t count) {
  std::memset(area, 0, count);
  std::fputs("!", stdout);
}
