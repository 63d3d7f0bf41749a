/*
 * Pins the layout of kelvane.cfg byte by byte and the result of reading good, foreign, short and
 * unreadable files. The file is an 8-byte magic, KELVANE with its NUL, followed by a 2060-byte
 * record, so offset n of the record lies at 8 + n. The tests write with writeConfigFile or put raw
 * bytes in place through TempDir, then read with readMainConfig, which fills the config passed in
 * and returns the outcome. The mapping of box bits to attribute masks is checked apart from any
 * file.
 */
#include "config/main_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/fields.h"
#include "tests/temp_dir.h"

namespace {
// The bytes go through unsigned char because plain char may be signed: 0xEC would turn negative
// and its sign bits would overwrite the high byte.
uint16_t word(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               static_cast<unsigned char>(bytes[offset + 1]) << 8);
}
}  // namespace

TEST(MainConfig, NewFileIsByteExact) {
  TempDir dir;
  ASSERT_TRUE(writeConfigFile(defaultMainConfig(), dir.file("kelvane.cfg").c_str()));
  std::string bytes = dir.read("kelvane.cfg");
  ASSERT_EQ(bytes.size(), 2068u);

  // Starting from zeros means that whatever is not set below is checked to be zero, the bytes
  // behind the short texts included.
  std::string expected(2068, '\0');
  expected.replace(0, 7, "KELVANE");
  expected[8] = 1;                      // versionId
  expected.replace(8 + 4, 5, "*.msg");  // scanFiles
  expected.replace(8 + 259, 11, "kelvane.log");
  expected.replace(8 + 769, 2, "+3");  // utcOffset
  expected[8 + 1280] = 1;              // insertIntl
  expected.replace(8 + 1281, 5, "SysOp");
  expected[8 + 1536] = 5;     // uueDepth
  expected[8 + 1794] = 2;     // afterDeleteMove
  // Words are stored low byte first, so 0x017F becomes 7F, 01 and 0x47EC becomes EC, 47.
  expected[8 + 1796] = 0x7F;  // logLevels 0x017F
  expected[8 + 1797] = 0x01;
  expected[8 + 2054] = static_cast<char>(0xEC);  // clearBeforePack 0x47EC
  expected[8 + 2055] = 0x47;
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(word(bytes, 8 + 1796), 0x017F);
}

TEST(MainConfig, ReadRefusesWhatIsNotOurs) {
  TempDir dir;
  std::string name = dir.file("kelvane.cfg");
  MainConfig config;
  EXPECT_EQ(readMainConfig(config, name.c_str()), ConfigRead::missing);

  // The length is the right 2068 bytes and only the eighth byte is wrong, so the refusal rests on
  // the magic alone.
  dir.write("kelvane.cfg", std::string("KELVANE") + "X" + std::string(2060, '\0'));
  EXPECT_EQ(readMainConfig(config, name.c_str()), ConfigRead::badMagic);
  dir.write("kelvane.cfg", "KELVANE");  // the NUL of the magic is missing
  EXPECT_EQ(readMainConfig(config, name.c_str()), ConfigRead::badMagic);

  // The length is given because a string built from the literal alone would end before the NUL.
  // The magic passes, the absent record reads as zeros, and version 0 is refused.
  dir.write("kelvane.cfg", std::string("KELVANE\0", 8));  // magic only: version 0
  EXPECT_EQ(readMainConfig(config, name.c_str()), ConfigRead::badVersion);
  EXPECT_EQ(config.versionId, 0);

  // The record has just 7 bytes: version 1 in four bytes and three letters of scanFiles. Such a
  // short file is accepted, and fields beyond its end are zero, not their defaults: logLevels is 0
  // and not 0x017F.
  std::string shortRecord = std::string("KELVANE\0", 8) + std::string("\1\0\0\0*.m", 7);
  dir.write("kelvane.cfg", shortRecord);
  EXPECT_EQ(readMainConfig(config, name.c_str()), ConfigRead::ok);
  EXPECT_EQ(std::string(config.scanFiles), "*.m");
  EXPECT_EQ(config.logLevels, 0);
}

TEST(MainConfig, UnreadableIsNotMissing) {
  TempDir dir;
  std::string name = dir.file("kelvane.cfg");
  MainConfig config;
  dir.write("kelvane.cfg/keep", "x");  // opens, but reading fails
  EXPECT_EQ(readMainConfig(config, name.c_str()), ConfigRead::unreadable);
  EXPECT_EQ(config.versionId, 0);
  if (geteuid() == 0) return;  // permissions do not stop root
  // A second name is needed, as kelvane.cfg is a directory by now.
  std::string locked = dir.file("locked.cfg");
  ASSERT_TRUE(writeConfigFile(defaultMainConfig(), locked.c_str()));
  chmod(locked.c_str(), 0);
  EXPECT_EQ(readMainConfig(config, locked.c_str()), ConfigRead::unreadable);
}

TEST(MainConfig, LongestTextSurvivesRoundTrip) {
  TempDir dir;
  std::string name = dir.file("kelvane.cfg");
  MainConfig config = defaultMainConfig();
  // With its NUL this fills 255 bytes, the room that scanFiles has between offsets 4 and 259.
  std::string longest(254, 'p');
  setFieldText(config.pktOutbound, longest);
  ASSERT_TRUE(writeConfigFile(config, name.c_str()));
  MainConfig back;
  ASSERT_EQ(readMainConfig(back, name.c_str()), ConfigRead::ok);
  EXPECT_EQ(fieldText(back.pktOutbound), longest);
  // Comparing memory also covers the bytes behind each NUL, so the record must come back bit for
  // bit.
  EXPECT_EQ(std::memcmp(&config, &back, sizeof config), 0);
}

TEST(MainConfig, PackMasksSkipTheUnnamedAttributeBit) {
  // Bits 0 to 9 keep their place and the higher ones move up by one, which leaves bit 10 clear. In
  // 0x47EC the low part 0x03EC stays, 0x4400 becomes 0x8800, and together they give 0x8BEC.
  EXPECT_EQ(attributeMaskOfBoxes(0x47EC), 0x8BEC);
  EXPECT_EQ(attributeMaskOfBoxes(0x03FF), 0x03FF);
  EXPECT_EQ(attributeMaskOfBoxes(0x0400), 0x0800);
  EXPECT_EQ(attributeMaskOfBoxes(0x7FFF), 0xFBFF);
}
