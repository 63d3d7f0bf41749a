// The input line fed key events without a terminal: bytes, and in UTF-8 mode
// multi-byte characters taken whole.
#include "tv/input_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "tv/utf8.h"

namespace {
// "<Back>", "<Del>", "<Left>", "<Right>", "<Home>", "<End>" are keys; any
// other step is one typed character's bytes, as the screen hands them over.
TEvent step(const std::string& name) {
  static const std::vector<std::pair<std::string, uint16_t>> keys = {
      {"<Back>", kbBack},   {"<Del>", kbDel},   {"<Left>", kbLeft},
      {"<Right>", kbRight}, {"<Home>", kbHome}, {"<End>", kbEnd}};
  TEvent event;
  event.what = evKeyDown;
  for (const auto& [keyName, code] : keys)
    if (name == keyName) {
      event.keyCode = code;
      return event;
    }
  event.keyCode = event.charCode = static_cast<uint8_t>(name[0]);
  if (name.size() > 1) {
    std::memcpy(event.text, name.data(), name.size());
    event.textLength = static_cast<uint8_t>(name.size());
  }
  return event;
}

// One row of the table: start is loaded into a line of the given limit and width, the steps are
// sent in order, and text and cursorX are what must result.
struct Case {
  const char* what;
  bool utf8;
  size_t limit;  // bytes with the NUL
  int width;
  std::string start;
  std::vector<std::string> steps;
  std::string text;
  int cursorX;  // column in the view, 1 for the first character
};

const Case kCases[] = {
    {"typed characters", true, 20, 20, "", {"J", "ü", "r", "g", "e", "n"}, "J\xC3\xBCrgen", 7},
    {"typing replaces the loaded text", true, 20, 20, "Дима", {"Ж"}, "\xD0\x96", 2},
    {"backspace takes the character", true, 20, 20, "", {"J", "ü", "<Back>"}, "J", 2},
    {"backspace over three bytes", true, 20, 20, "a€", {"<End>", "<Back>"}, "a", 2},
    {"backspace over four bytes", true, 20, 20, "a\xF0\x9F\x98\x80", {"<End>", "<Back>"}, "a", 2},
    {"del takes the character", true, 20, 20, "Jürgen", {"<Home>", "<Right>", "<Del>"}, "Jrgen", 2},
    {"cursor steps over characters",
     true,
     20,
     20,
     "€uro",
     {"<Home>", "<Right>", "<Right>", "<Left>", "x"},
     "€xuro",
     3},
    {"end counts characters", true, 20, 20, "Дмитрий", {"<End>"}, "Дмитрий", 8},
    {"scrolling counts characters", true, 20, 6, "ÄÖÜäöü", {"<End>"}, "ÄÖÜäöü", 4},
    {"scrolling back", true, 20, 6, "ÄÖÜäöü", {"<End>", "<Home>", "<Right>"}, "ÄÖÜäöü", 2},
    {"a character that would not fit is refused",
     true,
     5,
     20,
     "abc",
     {"<End>", "ü", "d"},
     "abcd",
     5},
    {"four bytes into three", true, 5, 20, "a", {"<End>", "\xF0\x9F\x98\x80", "€"}, "a€", 3},
    {"the last fitting character", true, 4, 20, "a", {"<End>", "ü"}, "aü", 3},
    {"code page bytes stay single",
     true,
     20,
     20,
     "J\x81rgen",
     {"<Home>", "<Right>", "<Del>"},
     "Jrgen",
     2},
    {"a lead byte without its follower", true, 20, 20, "\xC3(", {"<End>", "<Back>"}, "\xC3", 2},
    {"a cut sequence is two bytes", true, 20, 20, "\xE2\x82", {"<End>", "<Back>"}, "\xE2", 2},
    {"overlong form", true, 20, 20, "\xC0\xAF", {"<End>", "<Back>"}, "\xC0", 2},
    {"surrogate", true, 20, 20, "\xED\xA0\x80", {"<End>", "<Left>", "<Left>"}, "\xED\xA0\x80", 2},
    {"past U+10FFFF", true, 20, 20, "\xF4\x90\x80\x80", {"<End>"}, "\xF4\x90\x80\x80", 5},
    {"box characters", true, 20, 20, "\xC9\xCD\xCD", {"<End>", "<Back>"}, "\xC9\xCD", 3},
    {"outside UTF-8 bytes are characters",
     false,
     20,
     20,
     "Jürgen",
     {"<End>", "<Back>", "<Back>", "<Back>", "<Back>", "<Back>"},
     "J\xC3",
     3},
    {"outside UTF-8 each byte counts to the limit",
     false,
     5,
     20,
     "abc",
     {"<End>", "\xC3"},
     "abc\xC3",
     5},
};

// GoogleTest finds this by argument-dependent lookup, so it must be in the namespace of Case;
// failures then show the description instead of raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class InputLineUtf8 : public testing::TestWithParam<Case> {
 protected:
  // The mode outlives the input line, so it is switched off after each case to keep it from
  // reaching other tests.
  void TearDown() override { setUtf8Mode(false); }
};

TEST_P(InputLineUtf8, Edits) {
  const Case& c = GetParam();
  setUtf8Mode(c.utf8);
  TInputLine line(TRect(0, 0, c.width, 1), c.limit);
  // The zeroed record supplies the NUL after the start text, which must therefore be shorter than
  // the limit.
  std::vector<char> record(c.limit, '\0');
  std::memcpy(record.data(), c.start.data(), c.start.size());
  line.setData(record.data());
  for (const std::string& name : c.steps) {
    TEvent event = step(name);
    line.handleEvent(event);
    // The line must consume the event even when it refuses the character for lack of room.
    EXPECT_EQ(event.what, evNothing) << name;
  }
  EXPECT_EQ(line.text(), c.text);
  EXPECT_EQ(line.cursor.x, c.cursorX);
  // The buffer holds exactly the bytes, NUL-padded.
  std::vector<char> back(c.limit, 'x');
  // The buffer was filled with 'x', so a byte left unwritten behind the text would differ from the
  // expected zeros.
  line.getData(back.data());
  std::vector<char> expected(c.limit, '\0');
  std::memcpy(expected.data(), c.text.data(), c.text.size());
  EXPECT_EQ(back, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputLineUtf8, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // Test names may not contain spaces or punctuation, so only letters and
                           // digits are kept: "past U+10FFFF" becomes "pastU10FFFF". Names must
                           // also be unique, so two descriptions may not differ in the dropped
                           // characters alone.
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });
}  // namespace
