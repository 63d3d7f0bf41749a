/*
 * Runs kelvane once over three messages and compares both its log and its console output. A
 * complete message yields no warnings, a bare one is reported for each thing it lacks, and a third
 * differs from the first only by added kludges. The same warnings appear in both outputs in the
 * same order.
 */
#include <gtest/gtest.h>

#include "tests/e2e/support.h"
#include "tests/message_fixture.h"

TEST(TrackerAnalysis, LogsWhatEachMessageLacks) {
  TempDir dir;
  writeMinimalNode(dir);
  // Node 99, the addressee of the bare message, is not in this index and so counts as unlisted.
  writeNodeIndex(dir, {{2, 450, 1, 0}, {2, 450, 10, 0}});
  std::remove(dir.file("kelvane.msk").c_str());

  MessageFixture complete;
  complete.from("Ann", 450, 10).to("Bob", 450, 1).subject("hi");
  complete.kludge("INTL 2:450/1 2:450/10").kludge("MSGID: 2:450/10 00000001").line("Hello");
  MessageFixture bare;
  bare.from("Ann", 450, 10).to("Bob", 450, 99).line("text");
  MessageFixture flagged = complete;
  // Only WHAT is reported; IMM and the two Via lines pass without a warning.
  flagged.kludge("FLAGS IMM WHAT").kludge("Via 2:450/10 @20261215 x").kludge("Via 2:450/1");
  dir.write("1.msg", complete.bytes());
  dir.write("2.msg", bare.bytes());
  dir.write("3.msg", flagged.bytes());  // the same MSGID again: a dupe, silently

  RunResult run = runKelvane(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "^ KLVN  Can't open kelvane.msk, scaning without any user script.",
                               "^ KLVN 2.msg No MSGID Kludge",
                               "^ KLVN 2.msg Unlisted From Address",
                               "^ KLVN 2.msg No INTL Kludge",
                               "^ KLVN 2.msg Unlisted To Address",
                               "^ KLVN 3.msg Unknown flag WHAT",
                           }));
  // Each step blanks the line with 79 spaces and returns to its start. 1.msg has no warnings, so
  // the next step overwrites it without a newline.
  std::string progress = "\r" + std::string(79, ' ') + "\rScaning : ";
  EXPECT_EQ(run.console.substr(run.console.find(progress)),
            progress + "1.msg" + progress + "2.msg\nWarning : No MSGID Kludge\n" +
                "Warning : Unlisted From Address\nWarning : No INTL Kludge\n" +
                "Warning : Unlisted To Address\n" + progress +
                "3.msg\nWarning : Unknown flag WHAT\n\n");
}
