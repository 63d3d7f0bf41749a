// Line parsing shared by every parser of the suite: the next separator-
// delimited field, keyword tables, and fixed-width text fields of records.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// Longest text a 255-byte field holds.
constexpr size_t kTextMax = 254;

// Takes the field starting at pos (runs of the separator count as one, no
// quoting) into field, cut to kTextMax characters; returns where the next
// field starts. An empty field means the line is used up.
size_t nextField(std::string_view line, std::string& field, size_t pos, char separator);
// The same field as a view into the line, for a reader that keeps no copy.
size_t nextField(std::string_view line, std::string_view& field, size_t pos, char separator);

// A table ends with a row whose code is 0. The text is a view so that a
// lookup compares lengths before bytes and never measures the table's words.
struct KeywordEntry {
  std::string_view text;
  int code;
};

// ASCII letter case only, as the C locale the tracker runs in folds it.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal but for ASCII letter case.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Whole-word lookup: byte for byte when exactCase, else ignoring letter case.
int lookupKeyword(const KeywordEntry* table, std::string_view word, int defaultCode,
                  bool exactCase);

// Zeroes the area and prints "!" (the JAM writer's visible trace).
void clearBuffer(void* area, size_t count);

// Text of a fixed field: up to its NUL, or the whole width when it has none.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Stores text cut to N-1 characters, NUL-padded to the width.
template <size_t N>
void setFieldText(char (&field)[N], std::string_view text) {
  size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), length);
}
