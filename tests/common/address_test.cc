/*
 * Compares address parsing, formatting, domain extraction and number conversion with tables of
 * expected results. Malformed text is included: it yields definite numbers, not an error.
 */
#include "common/address.h"

#include <gtest/gtest.h>

#include <cstdlib>

struct AddressCase {
  const char* text;
  uint16_t zone, net, node, point;
};

// Without a colon, "450/1234" gives just a zone. Numbers wrap to 16 bits, so -1 becomes 65535 and
// 70000 becomes 4464.
TEST(ParseAddress, ReadsEveryForm) {
  const AddressCase cases[] = {
      {"2:450/1234", 2, 450, 1234, 0},
      {"2:450/1234.5@othernet", 2, 450, 1234, 5},
      {"2:450/1234@othernet", 2, 450, 1234, 0},
      {"2:450/1234.", 2, 450, 1234, 0},
      {"450/1234", 450, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"2:450", 2, 450, 0, 0},
      {"abc", 0, 0, 0, 0},
      {"-1:450/1", 65535, 450, 1, 0},
      {"2:70000/1", 2, 4464, 1, 0},
      {" 2:450/17.7", 2, 450, 17, 7},
  };
  for (const AddressCase& c : cases) {
    // Starts from nines so that a field the parser fails to set shows up where 0 is expected.
    FtnAddress a{9, 9, 9, 9};
    parseAddress(c.text, a);
    EXPECT_EQ(a.zone, c.zone) << c.text;
    EXPECT_EQ(a.net, c.net) << c.text;
    EXPECT_EQ(a.node, c.node) << c.text;
    EXPECT_EQ(a.point, c.point) << c.text;
  }
}

TEST(FormatAddress, ShowsPointOnlyWhenSet) {
  EXPECT_EQ(formatAddress({2, 450, 1234, 0}), "2:450/1234");
  EXPECT_EQ(formatAddress({2, 450, 1234, 7}), "2:450/1234.7");
  EXPECT_EQ(formatAddress({65535, 0, 0, 0}), "65535:0/0");
}

// The tail keeps its "@", and a second one stays inside it.
TEST(AddressDomain, TakesTailFromFirstAt) {
  EXPECT_EQ(addressDomain("2:450/1234@othernet"), "@othernet");
  EXPECT_EQ(addressDomain("2:450/1234"), "");
  EXPECT_EQ(addressDomain("2:450/1@a@b"), "@a@b");
}

// strtol itself supplies the expected value, cut to 16 bits. Out-of-range text is first held at
// the ends of long, so the long run of nines gives 65535 and its negative 0.
TEST(DecimalValue, BehavesLikeTheCLibraryConversion) {
  const char* texts[] = {"",
                         "0",
                         "17",
                         " 42x",
                         "\t-1",
                         "+7",
                         "-",
                         "abc",
                         "65536",
                         "70000",
                         "99999999999999999999",
                         "-99999999999999999999",
                         "9223372036854775807",
                         "9223372036854775808",
                         "-9223372036854775808",
                         "-9223372036854775809",
                         " \n12",
                         "1 2"};
  for (const char* text : texts)
    EXPECT_EQ(decimalValue(text), static_cast<uint16_t>(std::strtol(text, nullptr, 10))) << text;
}
