/*
 * Pins down the text helpers at their edges: repeated separators, overlong fields, missing
 * terminators and characters next to the ASCII capitals.
 */
#include "common/fields.h"

#include <gtest/gtest.h>

// The result is where the next field starts: after "a" at index 2, both blanks are skipped and 5
// is the index of "b". At the end, the position stays at the length, 6.
TEST(NextField, RunsOfSeparatorsCountAsOne) {
  std::string field;
  std::string line = "  a  b";
  size_t pos = nextField(line, field, 0, ' ');
  EXPECT_EQ(field, "a");
  EXPECT_EQ(pos, 5u);
  pos = nextField(line, field, pos, ' ');
  EXPECT_EQ(field, "b");
  EXPECT_EQ(pos, 6u);
  pos = nextField(line, field, pos, ' ');
  EXPECT_EQ(field, "");
  EXPECT_EQ(pos, 6u);

  pos = nextField("a,,b", field, 0, ',');
  EXPECT_EQ(field, "a");
  nextField("a,,b", field, pos, ',');
  EXPECT_EQ(field, "b");

  EXPECT_EQ(nextField("", field, 0, ' '), 0u);
  EXPECT_EQ(field, "");
}

// The stored text is cut, but the position passes all 300 letters and the blank, giving 301.
TEST(NextField, CutsLongFieldsButSkipsThemWhole) {
  std::string line(300, 'x');
  line += " y";
  std::string field;
  size_t pos = nextField(line, field, 0, ' ');
  EXPECT_EQ(field.size(), kTextMax);
  EXPECT_EQ(pos, 301u);
  nextField(line, field, pos, ' ');
  EXPECT_EQ(field, "y");
}

// The empty keyword closes the table and is no match itself, so looking up "" returns the default
// 7, not 0.
TEST(LookupKeyword, WholeWordsWithCaseFlagAndDefault) {
  const KeywordEntry table[] = {{"/H", 1}, {"/Q", 2}, {"/q", 9}, {"MSGID:", 5}, {"", 0}};
  EXPECT_EQ(lookupKeyword(table, "/q", 0, false), 2);  // first equal entry wins
  EXPECT_EQ(lookupKeyword(table, "/q", 0, true), 9);
  EXPECT_EQ(lookupKeyword(table, "/h", 0, true), 0);
  EXPECT_EQ(lookupKeyword(table, "MSGID", 7, true), 7);  // no prefix matching
  EXPECT_EQ(lookupKeyword(table, "/HX", 0, false), 0);
  EXPECT_EQ(lookupKeyword(table, "msgid:", 0, false), 5);
  EXPECT_EQ(lookupKeyword(table, "", 7, false), 7);
}

TEST(FieldText, StopsAtNulOrWidth) {
  char field[5] = {'a', 'b', 0, 'c', 'd'};
  EXPECT_EQ(fieldText(field), "ab");
  char full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(fieldText(full), "xyz");
  // Three bytes hold two letters and the terminator.
  setFieldText(full, "longer");
  EXPECT_EQ(std::string(full), "lo");
}

// '@', '[', '`' and '{' border the letter ranges; bytes above 127 must stay unchanged.
TEST(LowerAscii, FoldsOnlyAsciiCapitals) {
  const struct {
    char in, out;
  } cases[] = {{'A', 'a'},   {'Z', 'z'},       {'M', 'm'},       {'a', 'a'},      {'z', 'z'},
               {'@', '@'},   {'[', '['},       {'`', '`'},       {'{', '{'},      {'/', '/'},
               {'\0', '\0'}, {'\xC0', '\xC0'}, {'\xDE', '\xDE'}, {'\xFF', '\xFF'}};
  for (const auto& c : cases) EXPECT_EQ(lowerAscii(c.in), c.out) << int(c.in);
}
