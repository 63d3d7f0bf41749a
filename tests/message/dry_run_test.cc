/*
 * Checks that a log tied to a DryRun turns log lines and planned actions into notes and creates no
 * log file. Notes print at once until holdNotes is called, then wait for printNotes, whose
 * argument is the indent in blanks.
 */
#include "message/dry_run.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

TEST(DryRun, LogLinesAreNotedNotWrittenAndKeepTheLevelFilter) {
  TempDir dir;
  Log log;
  log.fileName = dir.file("test.log");
  log.levels = 0x017F;
  log.prefix = "[";
  DryRun dryRun;
  dryRun.holdNotes();
  log.dryRun = &dryRun;

  testing::internal::CaptureStdout();
  // The level filter comes before the note, so this line leaves no trace and its prefix goes to
  // the "Erased" note.
  writeLog(log, '~', "filtered out");  // the prefix waits for a line that is written
  writeLog(log, '#', "Erased");
  EXPECT_TRUE(describeInstead(log, "delete net/1.msg"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(log.prefix, "");

  testing::internal::CaptureStdout();
  dryRun.printNotes(2);
  dryRun.printNotes(2);  // each note once
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  would log # [Erased\n"
            "  would delete net/1.msg\n");
  EXPECT_FALSE(dir.exists("test.log"));
}

TEST(DryRun, NotesPrintAtOnceUntilHeldAndControlCharactersAreShownEscaped) {
  TempDir dir;
  Log log;
  log.fileName = dir.file("test.log");
  log.levels = 0x017F;
  DryRun dryRun;
  log.dryRun = &dryRun;
  testing::internal::CaptureStdout();
  writeLog(log, '!', "File kelvane.ndx is empty or corrupt, run nodelist compiler.");
  dryRun.holdNotes();
  // Each control byte becomes a backslash, an x and two hex digits, so the note cannot steer the
  // terminal.
  writeLog(log, '-', "subject \x1b[2J\x7f\x01");
  EXPECT_TRUE(describeInstead(log, "run: touch ran"));
  std::string atOnce = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  dryRun.printNotes(4);
  EXPECT_EQ(atOnce, "would log ! File kelvane.ndx is empty or corrupt, run nodelist compiler.\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "    would log - subject \\x1b[2J\\x7f\\x01\n"
            "    would run: touch ran\n");

  // Without a dry run describeInstead returns false, which tells the caller to do the action
  // itself.
  Log real;
  EXPECT_FALSE(describeInstead(real, "delete net/1.msg"));
  EXPECT_FALSE(dir.exists("test.log"));
}
