#include "message/log.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {
// The log line without its date and time.
std::string withoutStamp(const std::string& line) { return line.substr(0, 1) + line.substr(17); }
}  // namespace

TEST(WriteLog, LevelFilterKeepsPrefixForTheNextWrittenLine) {
  TempDir dir;
  Log log;
  log.fileName = dir.file("test.log");
  log.levels = 0x017F;
  log.currentFile = "/net/12.msg";
  log.prefix = "[";
  log.suffix = "]";

  testing::internal::CaptureStdout();
  writeLog(log, '~', "hidden");
  EXPECT_EQ(log.prefix, "[");
  log.progressLineOpen = true;
  writeLog(log, '^', "Unlisted From Address");
  writeLog(log, '?', "odd mark");  // unknown marks need bit 0x200
  log.levels = 0x3FF;
  writeLog(log, '?', "odd mark");
  writeLog(log, '@', "ran");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nWarning : [Unlisted From Address]\nUnknown : odd mark\nExternal : ran\n");
  EXPECT_FALSE(log.progressLineOpen);
  EXPECT_EQ(log.prefix, "");

  std::string text = dir.read("test.log");
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(withoutStamp(text.substr(start, end - start)));
  EXPECT_EQ(lines, (std::vector<std::string>{"^ KLVN /net/12.msg [Unlisted From Address]",
                                             "? KLVN /net/12.msg odd mark",
                                             "@ KLVN /net/12.msg ran"}));
}

TEST(WriteLog, QuietWritesTheFileOnly) {
  TempDir dir;
  Log log;
  log.fileName = dir.file("test.log");
  log.levels = 0xFFFF;
  log.quiet = true;
  log.prefix = "p:";
  testing::internal::CaptureStdout();
  writeLogf(log, '-', "%s %d", "count", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(log.prefix, "");
  EXPECT_EQ(withoutStamp(dir.read("test.log")), "- KLVN  p:count 3\n");
}
