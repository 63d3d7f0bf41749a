/*
 * Runs the whole tracker over small nodes in temporary directories and judges it by its exit
 * status, its log and the files it leaves. The tests fix the order of work, message by message and
 * script by script within each, and how a run ends when a script cannot be opened.
 */
#include <gtest/gtest.h>

#include "common/fields.h"
#include "tests/e2e/support.h"

namespace {
const std::string kIndexMissing = "^ KLVN  Can't open kelvane.ndx, run nodelist compiler.";

// A node whose messages log nothing but what the scripts say.
void writeScriptNode(const TempDir& dir, const std::vector<std::string>& scripts) {
  writeMinimalNode(dir);
  writeScripts(dir, scripts);
  for (const char* name : {"1.msg", "2.msg"}) dir.write(name, quietMessage());
}
}  // namespace

TEST(TrackerScripts, EveryScriptRunsOverEveryMessage) {
  TempDir dir;
  writeScriptNode(dir, {"a.scr", "b.scr"});
  dir.write("a.scr", "OUTLOG a\r\n");
  dir.write("b.scr", "TONAME Bob\nOUTLOG b\n");
  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"- KLVN 1.msg a", "- KLVN 1.msg b",
                                                     "- KLVN 2.msg a", "- KLVN 2.msg b"}));

  // /S runs one script instead of the list.
  std::remove(dir.file("kelvane.log").c_str());
  // a.scr is still in the list but must leave no line. The option is /s here and /S in the next
  // test, and both work.
  run = runKelvane(dir, {"/Q", "/s", "b.scr"});
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"- KLVN 1.msg b", "- KLVN 2.msg b"}));
}

TEST(TrackerScripts, AScriptThatCannotBeOpenedStopsTheRun) {
  TempDir dir;
  writeScriptNode(dir, {"a.scr"});
  dir.write("a.scr", "OUTLOG a\n");
  RunResult run = runKelvane(dir, {"/S", "missing.scr"});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(logLines(dir), std::vector<std::string>{"! KLVN 1.msg Can't open script missing.scr"});
  EXPECT_FALSE(dir.exists("kelvane.bsy"));

  // Even after an earlier script has moved the message, with "stop current script".
  MainConfig config = defaultMainConfig();
  // The setting ends move.scr after its MOVE but not the list: missing.scr is still opened for
  // 1.msg, under its old name in the log, and that failure ends the run before 2.msg.
  config.afterDeleteMove = 1;
  writeConfig(dir, config);
  writeScripts(dir, {"move.scr", "missing.scr"});
  dir.write("move.scr", "MOVE moved\n");
  dir.write("moved/.keep", "");
  std::remove(dir.file("kelvane.log").c_str());
  run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(logLines(dir),
            (std::vector<std::string>{"# KLVN 1.msg Moved to moved/1.msg",
                                      "! KLVN 1.msg Can't open script missing.scr"}));
  EXPECT_EQ(dir.read("moved/1.msg"), quietMessage());
  EXPECT_FALSE(dir.exists("1.msg"));
  EXPECT_TRUE(dir.exists("2.msg"));
}

TEST(TrackerScripts, AScriptRemovedDuringTheRunStopsItAtTheNextMessage) {
  TempDir dir;
  writeScriptNode(dir, {"self.scr"});
  // The script deletes itself while it runs on 1.msg, which still finishes. It is opened anew for
  // 2.msg, so the loss shows there, with status 5.
  dir.write("self.scr", "OUTLOG here\nEXEC rm self.scr\n");
  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(logLines(dir),
            (std::vector<std::string>{"- KLVN 1.msg here", "@ KLVN 1.msg Executed 'rm self.scr'",
                                      "! KLVN 2.msg Can't open script self.scr"}));
}

TEST(TrackerScripts, NewMessagesLandInTheScannedDirectoryButAreNotScanned) {
  TempDir dir;
  writeMinimalNode(dir);
  MainConfig config = defaultMainConfig();
  setFieldText(config.scanFiles, "net/*.msg");
  setFieldText(config.mainAddress, "2:450/1");
  writeConfig(dir, config);
  writeScripts(dir, {"bounce.scr"});
  // A missing template is only logged and the bounce is still written, as net/2.msg. Were that
  // scanned too, the log would hold a second bounce.
  dir.write("bounce.scr", "BOUNCE missing.tpl\n");
  dir.write("net/1.msg", quietMessage());
  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"^ KLVN net/1.msg Can't open missing.tpl",
                                                     "# KLVN net/1.msg Bounced to 2:450/1"}));
  EXPECT_TRUE(dir.exists("net/2.msg"));
}
