/*
 * Splits byte text into characters and decodes them, with one shared flag choosing between UTF-8
 * and single bytes. The length charLength returns for a multi-byte sequence is what utf8Decode
 * takes as its second argument; utf8Decode checks nothing itself.
 */
#include "tv/utf8.h"

namespace {
bool utf8On = false;

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

bool utf8Mode() { return utf8On; }
void setUtf8Mode(bool on) { utf8On = on; }

size_t utf8LengthOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

size_t charLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  size_t length = utf8LengthOf(at(0));
  // A sequence cut off by the end of the bytes counts as one byte, so non-empty input yields at
  // least 1.
  if (!utf8On || length == 1 || bytes.size() < length) return 1;
  for (size_t i = 1; i < length; ++i)
    if (!continuation(at(i))) return 1;
  // The second byte's range rules out overlong forms, surrogates and values
  // past U+10FFFF.
  unsigned char second = at(1);
  if ((at(0) == 0xE0 && second < 0xA0) || (at(0) == 0xED && second > 0x9F) ||
      (at(0) == 0xF0 && second < 0x90) || (at(0) == 0xF4 && second > 0x8F))
    return 1;
  return length;
}

char32_t utf8Decode(std::string_view bytes, size_t length) {
  static const unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // E2 82 AC with length 3 starts as 2, then becomes 0x82 and finally 0x20AC.
  char32_t code = static_cast<unsigned char>(bytes[0]) & kLeadMask[length];
  for (size_t i = 1; i < length; ++i)
    code = code << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return code;
}
