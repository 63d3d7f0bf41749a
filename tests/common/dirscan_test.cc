/*
 * Checks path splitting and joining, and the file search built on masks. Masks are basic regular
 * expressions searched for anywhere in a name, with a special rule for a leading star, so they
 * match more than shell patterns do. findFirst and findNext share a FindState that holds the names
 * as they were when the scan began.
 */
#include "common/dirscan.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

// The name keeps its extension, so the drive and extension parts stay empty.
TEST(SplitPath, DirectoryKeepsItsSlash) {
  SplitPath parts = splitPath("/var/spool/netmail/*.msg");
  EXPECT_EQ(parts.directory, "/var/spool/netmail/");
  EXPECT_EQ(parts.name, "*.msg");
  EXPECT_EQ(parts.drive, "");
  EXPECT_EQ(parts.extension, "");
  parts = splitPath("*.msg");
  EXPECT_EQ(parts.directory, "");
  EXPECT_EQ(parts.name, "*.msg");
}

// The mask is passed as a variable because maskMatches rewrites it: "*.msg" becomes "\.msg", whose
// escaped dot rejects "12xmsg". A dot elsewhere stays a wildcard, so "kelvane.bsy" matches
// "kelvanexbsy". An invalid expression matches nothing, not even a name equal to it.
TEST(MaskMatches, LeadingStarBecomesBackslashAndSearchIsUnanchored) {
  std::string mask = "*.msg";
  EXPECT_TRUE(maskMatches("12.msg", mask));
  EXPECT_EQ(mask, "\\.msg");
  EXPECT_TRUE(maskMatches("12.msg.old", mask));
  EXPECT_FALSE(maskMatches("12xmsg", mask));
  std::string dotted = "kelvane.bsy";
  EXPECT_TRUE(maskMatches("kelvanexbsy", dotted));
  std::string anchored = "^[0-9]*\\.msg$";
  EXPECT_TRUE(maskMatches("42.msg", anchored));
  EXPECT_FALSE(maskMatches("42.msg.bak", anchored));
  std::string caseCounts = "MSG";
  EXPECT_FALSE(maskMatches("1.msg", caseCounts));
  std::string invalid = "[abc";
  EXPECT_FALSE(maskMatches("[abc", invalid));
}

TEST(FindFirst, NamesInByteOrderReadOnce) {
  TempDir dir;
  for (const char* name : {"2.msg", "10.msg", "1.msg.bak", "notes.txt"}) dir.write(name, "");
  FindState state;
  std::vector<std::string> names;
  ASSERT_EQ(findFirst(dir.path() + "/*.msg", state), 0);
  names.push_back(state.foundName);
  dir.write("3.msg", "");  // created after the scan began: not seen
  while (findNext(state) == 0) names.push_back(state.foundName);
  // The order is by bytes, not numbers: "1.msg.bak" precedes "10.msg" because the dot sorts before
  // the digit 0.
  EXPECT_EQ(names, (std::vector<std::string>{"1.msg.bak", "10.msg", "2.msg"}));
}

TEST(FindFirst, MissingDirectoryAndNoMatchBothFail) {
  TempDir dir;
  FindState state;
  EXPECT_EQ(findFirst(dir.path() + "/nothere/*.msg", state), -1);
  EXPECT_EQ(state.count, -1);
  EXPECT_EQ(findFirst(dir.path() + "/*.msg", state), -1);
  EXPECT_FALSE(fileExists(dir.path() + "/*.msg"));
  dir.write("kelvane.bsy.old", "");
  // fileExists treats its argument as an unanchored mask, so a file with a longer name is enough
  // to make it true.
  EXPECT_TRUE(fileExists(dir.path() + "/kelvane.bsy"));
}

TEST(FindFirst, SlashAloneReadsTheRoot) {
  FindState state;
  // The anchors keep other names in the root that contain "tmp" from being found first.
  EXPECT_EQ(findFirst("/^tmp$", state), 0);
  EXPECT_EQ(state.foundName, "tmp");
}

// A closing backslash counts as a separator as well as a slash. An empty directory still gets the
// slash, which makes the result a path in the root.
TEST(JoinDirectory, AddsSlashOnlyWhenMissing) {
  EXPECT_EQ(joinDirectory("/a/", "1.msg"), "/a/1.msg");
  EXPECT_EQ(joinDirectory("/a", "1.msg"), "/a/1.msg");
  EXPECT_EQ(joinDirectory("c:\\a\\", "1.msg"), "c:\\a\\1.msg");
  EXPECT_EQ(joinDirectory("", "lastread"), "/lastread");
}

TEST(FileMask, IntervalsThatWouldCopyTooManyAtomsMatchNothing) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  std::string pairs;
  // 513 pairs satisfy both the 512 and the 513 interval as text, so the differing results below
  // come from the limit alone.
  for (int i = 0; i < 513; ++i) pairs += "ab";
  // The limit is 1024 copied atoms. "ab" repeated 512 times needs exactly 1024 and passes, while
  // 513 times needs 1026 and fails. Nested intervals multiply: 32 times 32 is 1024 and passes, 40
  // times 40 is 1600 and fails. The first row is an ordinary mismatch, as the name has letters
  // where digits are asked for.
  const Case cases[] = {
      {"^[0-9]\\{8\\}\\.pkt$", "0123abcd.pkt", false},
      {"^[0-9a-f]\\{8\\}\\.pkt$", "0123abcd.pkt", true},
      {"[[:digit:]]\\{3\\}", "nodelist.123", true},
      {"x\\{2,\\}", "axxb", true},
      {"[\\{]\\{2\\}", "a{{", true},  // in brackets \{ is no interval
      {"x\\{1,1024\\}", "x", true},
      {"x\\{1,1025\\}", "x", false},
      {"\\(ab\\)\\{512\\}", pairs.c_str(), true},
      {"\\(ab\\)\\{513\\}", pairs.c_str(), false},
      {"\\(.*\\)\\{1,32767\\}", "x", false},
      {"x\\{1,32767\\}", "x", false},
      {"x\\{99999999999999999999\\}", "x", false},
      {"\\(\\(x\\{1,40\\}\\)\\{1,40\\}\\)", "x", false},
      {"\\(x\\{1,32\\}\\)\\{1,32\\}", "x", true},
  };
  for (const Case& c : cases) {
    std::string mask = c.mask;
    EXPECT_EQ(maskMatches(c.name, mask), c.matches) << c.mask;
  }
}
