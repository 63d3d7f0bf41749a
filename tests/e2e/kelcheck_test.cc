/*
 * Runs the script checker as a separate program in a TempDir and pins its exit status together
 * with its whole console text. No findings give 0, findings give 1, and a script or kelvane.msk
 * that can't be read gives 2.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/support.h"

TEST(Kelcheck, SampleNodeScriptsAreClean) {
  TempDir dir;
  std::filesystem::copy(
      EXAMPLES_DIR "/node", dir.path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  RunResult run = runProgram(KELCHECK_BIN, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "0 findings in 1 script\n");
  EXPECT_FALSE(dir.exists("kelvane.bsy"));
}

TEST(Kelcheck, FindingsAndUnreadableScripts) {
  TempDir dir;
  dir.write("a.scr", "TONAME SysOp\nJE done\n");
  dir.write("b.scr", "OUTLOG fine\n");
  dir.write("kelvane.bsy", "");  // it neither tests nor takes the flag
  RunResult run = runProgram(KELCHECK_BIN, dir, {"a.scr", "b.scr"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "a.scr:2: label done does not exist\n1 finding in 2 scripts\n");

  // The unreadable script still counts in the total, and 2 is returned although b.scr gave no
  // finding.
  run = runProgram(KELCHECK_BIN, dir, {"b.scr", "none.scr"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.console, "none.scr: can't read the script\n0 findings in 2 scripts\n");

  run = runProgram(KELCHECK_BIN, dir);  // no kelvane.msk here
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.console, "Can't open kelvane.msk\n");
  EXPECT_TRUE(dir.exists("kelvane.bsy"));
}
