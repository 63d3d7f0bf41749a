/*
 * Checks three tests on names: whether a path climbs to a parent directory, whether a name holds a
 * control byte or starts like a flow file line's directive, and whether a file mask is costly to
 * match.
 */
#include "outbound/sender_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What counts is a whole component "..", wherever it stands. Dots that are part of a longer
// component do not, and a backslash does not separate components.
TEST(SenderNames, ParentComponents) {
  for (const char* name : {"..", "../a", "a/..", "a/../b", "/..", "a//../b"})
    EXPECT_TRUE(climbsOut(name)) << name;
  for (const char* name : {"a.zip", "..a", "a..", "a/..b/c", ".../x", "./a", "", "a\\..\\b"})
    EXPECT_FALSE(climbsOut(name)) << name;
}

TEST(SenderNames, ControlBytesAndDirectives) {
  for (const char* name : {"a\nb", "a\r", "\x01", "a\tb", "\x1b[2J", "a\x7f", "\x1f"})
    EXPECT_TRUE(holdsControlByte(name)) << name;
  // Bytes from 0x80 up are not control bytes, though they are negative where char is signed.
  for (const char* name : {"a.zip", "\xe0\xa1.zip", " ", "~a", "\x80\xff"})
    EXPECT_FALSE(holdsControlByte(name)) << name;
  for (char c : std::string("#^~!@-")) EXPECT_TRUE(isLineDirective(c)) << c;
  for (char c : std::string("a/.\\$+ ")) EXPECT_FALSE(isLineDirective(c)) << c;
}

// An escaped brace or a reference \1 to \9 makes a mask costly in whichever component it stands.
// Length counts for the last component alone: 256 characters there are too many, 255 are not, and
// a directory of 300 does no harm.
TEST(SenderNames, CostlyMasks) {
  const std::vector<std::string> costly = {
      "x\\{1,2\\}", "\\(a\\)\\1",          "a\\9",
      "dir/\\{/x",  std::string(256, 'a'), "d/" + std::string(256, 'a')};
  for (const std::string& name : costly) EXPECT_TRUE(isCostlyMask(name)) << name;
  const std::vector<std::string> cheap = {"*.zip",
                                          "[ab]\\.zip",
                                          "\\(a\\)*",
                                          "x{1,2}",
                                          "a\\0",
                                          "a\\",
                                          std::string(255, 'a'),
                                          std::string(300, 'd') + "/a"};
  for (const std::string& name : cheap) EXPECT_FALSE(isCostlyMask(name)) << name;
}
