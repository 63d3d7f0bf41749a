/*
 * Checks what writeLog, writeLogf and showScanProgress put on stdout and in the log file, and how
 * outside text is cleaned. The tests set the Log fields directly, and since a written line uses up
 * prefix and suffix, the order of calls within a test matters. Console output is captured around
 * the calls, and the file is read back afterwards with its date and time removed, except in the
 * test of the stamp itself.
 */
#include "message/log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "tests/temp_dir.h"

namespace {
// The log line without its date and time.
std::string withoutStamp(const std::string& line) { return line.substr(0, 1) + line.substr(17); }

struct WriteLog : testing::Test {
  TempDir dir;
  Log log;
  WriteLog() { log.fileName = dir.file("test.log"); }
};
}  // namespace

TEST_F(WriteLog, LevelFilterKeepsPrefixForTheNextWrittenLine) {
  // Compared with 0x3FF this leaves bits 0x080 and 0x200 clear, so the '~' call and the first '?'
  // call write nothing while '^' passes.
  log.levels = 0x017F;
  log.currentFile = "/net/12.msg";
  log.prefix = "[";
  log.suffix = "]";

  testing::internal::CaptureStdout();
  writeLog(log, '~', "hidden");
  EXPECT_EQ(log.prefix, "[");
  // An open progress line makes the next console line start with a newline; the log file gets
  // none.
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
  EXPECT_EQ(lines,
            (std::vector<std::string>{"^ KLVN /net/12.msg [Unlisted From Address]",
                                      "? KLVN /net/12.msg odd mark", "@ KLVN /net/12.msg ran"}));
}

TEST_F(WriteLog, StampIsTheLocalDateAndTime) {
  log.levels = 0x3FF;
  log.quiet = true;
  auto stampOf = [](std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d %b %H:%M:%S", &local);
    // An empty currentFile still leaves its separating blank, hence the two before x.
    return "- " + std::string(text) + " KLVN  x\n";
  };
  // The second may change during the call, so the line may carry the time from either side of it.
  std::time_t before = std::time(nullptr);
  writeLog(log, '-', "x");
  std::time_t after = std::time(nullptr);
  std::string line = dir.read("test.log");
  EXPECT_TRUE(line == stampOf(before) || line == stampOf(after)) << line;
}

TEST_F(WriteLog, QuietWritesTheFileOnly) {
  log.levels = 0xFFFF;
  log.quiet = true;
  log.prefix = "p:";
  testing::internal::CaptureStdout();
  writeLogf(log, '-', "%s %d", "count", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(log.prefix, "");
  EXPECT_EQ(withoutStamp(dir.read("test.log")), "- KLVN  p:count 3\n");
}

TEST_F(WriteLog, ControlBytesFromOutsideShowAsQuestionMarks) {
  EXPECT_EQ(asLogText("a\tb\x01\x1f\x7f \x7e\x80\xff"), "a\tb??? \x7e\x80\xff");

  log.levels = 0x3FF;
  log.currentFile = "net/a\n! forged\x1b[2J.msg";
  testing::internal::CaptureStdout();
  showScanProgress(log);
  writeLogf(log, '^', "Unknown flag %s", "x\x1b]0;title\x07\x7f\tz");
  writeLogf(log, '#', "Erased %s", "a.zip\r\n! 01 Jan 00:00:00 KLVN forged");
  // The suite's and the operator's own texts stand as they are.
  writeLog(log, '!', "Not Enough memmory to add loop base record\n");
  log.prefix = "\x1b[1m";
  writeLog(log, '-', "bold\x1b[0m");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\r" + std::string(79, ' ') +
                "\rScaning : net/a?! forged?[2J.msg\n"
                "Debug : Scaning : net/a?! forged?[2J.msg\n"
                "Warning : Unknown flag x?]0;title??\tz\n"
                "Netmail : Erased a.zip??"
                "! 01 Jan 00:00:00 KLVN forged\n"
                "Error : Not Enough memmory to add loop base record\n\n"
                "User : \x1b[1mbold\x1b[0m\n");
  std::string text = std::regex_replace(
      dir.read("test.log"), std::regex("(^|\n)(.) [0-3][0-9] [A-Z][a-z]{2} [0-9:]{8} KLVN "),
      "$1$2 KLVN ");
  const std::string file = "net/a?! forged?[2J.msg ";
  EXPECT_EQ(text, "~ KLVN " + file +
                      "Scaning : net/a?! forged?[2J.msg\n"
                      "^ KLVN " +
                      file +
                      "Unknown flag x?]0;title??\tz\n"
                      "# KLVN " +
                      file +
                      "Erased a.zip??"
                      "! 01 Jan 00:00:00 KLVN forged\n"
                      "! KLVN " +
                      file +
                      "Not Enough memmory to add loop base record\n\n"
                      "- KLVN " +
                      file + "\x1b[1mbold\x1b[0m\n");
}
