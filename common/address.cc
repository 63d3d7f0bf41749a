/*
 * Turns address text into four 16-bit numbers and back. parseAddress cuts the text from left to
 * right at ':', '/', '.' and '@' and hands each piece to decimalValue; at the first missing piece
 * it stops, and the parts not reached stay 0. The domain is dropped on this path, so a caller that
 * needs it passes the same text to addressDomain.
 */
#include "common/address.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/fields.h"

// strtol's rules without copying the text: blanks, a sign, digits, and
// the value clamped to the range of a long before it is cut to 16 bits.
uint16_t decimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned long long value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // One past LONG_MAX is let through for the sake of LONG_MIN. Zeroing value keeps the remaining
    // digits from wrapping it, while overflow stays set and decides the result.
    if (value > static_cast<unsigned long long>(LONG_MAX) + 1) overflow = true, value = 0;
  }
  long result;
  if (overflow || value > static_cast<unsigned long long>(LONG_MAX) + (negative ? 1 : 0))
    result = negative ? LONG_MIN : LONG_MAX;
  else
    result = negative ? static_cast<long>(0 - value) : static_cast<long>(value);
  // 65537 becomes 1; a value clamped to LONG_MAX becomes 65535, and one clamped to LONG_MIN
  // becomes 0.
  return static_cast<uint16_t>(result);
}

void parseAddress(std::string_view text, FtnAddress& address) {
  address = FtnAddress{};
  std::string_view field;
  size_t pos = nextField(text, field, 0, ':');
  if (field.empty()) return;
  address.zone = decimalValue(field);
  pos = nextField(text, field, pos, '/');
  if (field.empty()) return;
  address.net = decimalValue(field);

  size_t end = text.find_first_of(".@", pos);
  if (end == std::string_view::npos) end = text.size();
  if (end <= pos) return;
  address.node = decimalValue(text.substr(pos, end - pos));
  if (end == text.size() || text[end] == '@') return;

  size_t pointStart = end + 1;
  size_t pointEnd = text.find('@', pointStart);
  if (pointEnd == std::string_view::npos) pointEnd = text.size();
  address.point = decimalValue(text.substr(pointStart, pointEnd - pointStart));
}

std::string formatAddress(const FtnAddress& a) {
  // The longest form, four 5-digit numbers and three separators, takes 23 characters.
  char out[32];
  if (a.point == 0)
    std::snprintf(out, sizeof out, "%u:%u/%u", a.zone, a.net, a.node);
  else
    std::snprintf(out, sizeof out, "%u:%u/%u.%u", a.zone, a.net, a.node, a.point);
  return out;
}

std::string addressDomain(std::string_view text) {
  size_t at = text.find('@');
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}
