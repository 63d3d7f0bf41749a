// FidoNet 4D addresses: parsing and printing zone:net/node[.point][@domain].
// Numbers are kept to 16 bits, the way every on-disk format stores them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct FtnAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

// Missing parts read as 0; the domain after "@" is ignored (see addressDomain).
void parseAddress(std::string_view text, FtnAddress& address);

// "z:n/f" when the point is 0, "z:n/f.p" otherwise.
std::string formatAddress(const FtnAddress& address);

// The tail of the text from its first "@" on, or "" when there is none.
std::string addressDomain(std::string_view text);

// The C library's decimal conversion kept to 16 bits: leading blanks and a
// sign are accepted, digits up to the first non-digit, so "-1" is 65535.
uint16_t decimalValue(std::string_view text);
