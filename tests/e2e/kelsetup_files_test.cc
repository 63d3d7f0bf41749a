// kelsetup and the files it keeps: numbers as wide as their fields, files it
// cannot read, and files the operator has linked elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/fields.h"
#include "tests/e2e/kelsetup_session.h"
#include "tests/e2e/support.h"

namespace {
// The order matters: UnreadableFileIsRefused pairs entry i with loading[i], so a change here needs
// the same change there.
const char* const kFileNames[] = {"kelvane.cfg", "kelvane.msk", "kelvane.dmn", "kelvane.aka"};

// A directory iterator gives names in no fixed order; sorting lets the result be compared with a
// literal list.
std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The contents come in the order of kFileNames, so two snapshots can be compared with one ==.
std::vector<std::string> contentsOfAll(const TempDir& dir) {
  std::vector<std::string> contents;
  for (const char* name : kFileNames) contents.push_back(dir.read(name));
  return contents;
}

}  // namespace

TEST(KelsetupFiles, FiveDigitZonesAndNetsSurviveOk) {
  TempDir dir;
  MainConfig config = defaultMainConfig();
  setFieldText(config.mainAddress, "2:5020/1");
  writeConfig(dir, config);
  writeScripts(dir, {"route.scr"});
  DomainEntry domain = defaultDomain("/fido/out");
  domain.hasMainZone = 1;
  domain.mainZone = 12345;
  writeDomains(dir, {domain});
  AkaEntry aka{};
  setFieldText(aka.akaZone, "65535");
  setFieldText(aka.akaNet, "10001");
  setFieldText(aka.akaAddress, "2:5020/7");
  ASSERT_TRUE(writeListFile(dir.file("kelvane.aka").c_str(), std::vector<AkaEntry>{aka}));
  // Taken once the files are set up and before kelsetup starts, so a later difference can only
  // come from kelsetup.
  const std::vector<std::string> before = contentsOfAll(dir);

  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  ASSERT_TRUE(setup.open("M-g", "a", "Main Network Address"));
  EXPECT_TRUE(setup.waitFor("65535")) << setup.screen();  // whole, not scrolled
  EXPECT_TRUE(setup.waitFor("10001")) << setup.screen();
  // Enter accepts the dialog rather than cancelling it, so the values pass through the input lines
  // and back. A field one digit too narrow would turn 65535 into 6553 and show up in the final
  // comparison.
  ASSERT_TRUE(setup.close("Enter", "Main Network Address"));
  ASSERT_TRUE(setup.open("M-p", "d", "Zones In Domain"));
  EXPECT_TRUE(setup.waitFor("12345")) << setup.screen();
  ASSERT_TRUE(setup.close("Enter", "Zones In Domain"));
  EXPECT_EQ(setup.quit(), 0);
  EXPECT_EQ(contentsOfAll(dir), before);
}

TEST(KelsetupFiles, UnreadableFileIsRefused) {
  // What the console shows before file i fails. The last two entries are equal because kelvane.aka
  // has no loading line of its own: its fatal line follows directly on that of KELVANE.DMN.
  const std::string loading[] = {
      "Loading KELVANE.CFG...\n",
      "Loading KELVANE.CFG...\nLoading KELVANE.MSK...\n",
      "Loading KELVANE.CFG...\nLoading KELVANE.MSK...\nLoading KELVANE.DMN...\n",
      "Loading KELVANE.CFG...\nLoading KELVANE.MSK...\nLoading KELVANE.DMN...\n",
  };
  for (int i = 0; i < 4; ++i) {
    const std::string name = kFileNames[i];
    const std::string fatal = "Fatal : Can't read " + name + "\n";
    {
      TempDir dir;
      // The other three files are absent in this directory, yet the later rounds get past them, so
      // an absent file is not fatal while an unreadable one is.
      dir.write(name + "/keep", "x");  // a directory in the file's place
      RunResult run = runProgram(KELSETUP_BIN, dir);
      EXPECT_EQ(run.status, 1) << name;
      EXPECT_EQ(run.console, loading[i] + fatal);
      // A refused start must leave no new file behind, not even defaults for the files that are
      // absent.
      EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{name});
      EXPECT_EQ(dir.read(name + "/keep"), "x");
    }
    if (geteuid() == 0) continue;  // permissions do not stop root
    TempDir dir;
    dir.write(name, std::string(770, 'k'));
    chmod(dir.file(name).c_str(), 0);
    RunResult run = runProgram(KELSETUP_BIN, dir);
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.console, loading[i] + fatal);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{name});
    // The test has to read the file itself, so the permissions come back before the contents are
    // compared.
    chmod(dir.file(name).c_str(), 0600);
    EXPECT_EQ(dir.read(name), std::string(770, 'k'));
  }
}

TEST(KelsetupFiles, LinkedFilesAreWrittenThroughTheLink) {
  TempDir dir;
  dir.write("real/kelvane.aka", "");
  MainConfig config = defaultMainConfig();
  ASSERT_TRUE(writeConfigFile(config, dir.file("real/kelvane.cfg").c_str()));
  // Neither 0640 nor 0604 is the 0644 a new file gets under the usual umask 022, so a file made
  // afresh instead of rewritten would be noticed below.
  chmod(dir.file("real/kelvane.cfg").c_str(), 0640);
  chmod(dir.file("real/kelvane.aka").c_str(), 0604);
  // One link is relative, resolved from the link's own directory, and the other is absolute, so
  // both ways of following a link are tried.
  ASSERT_EQ(symlink("real/kelvane.cfg", dir.file("kelvane.cfg").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("real/kelvane.aka").c_str(), dir.file("kelvane.aka").c_str()), 0);

  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  ASSERT_TRUE(setup.open("M-g", "a", "Main Network Address"));
  // Tab moves from the main address through zone and net to the address of the first AKA row, so
  // this one dialog changes both linked files.
  setup.type("2:450/1");
  setup.keys({"Tab"});
  setup.type("2");
  setup.keys({"Tab"});
  setup.type("450");
  setup.keys({"Tab"});
  setup.type("2:450/12");
  ASSERT_TRUE(setup.close("Enter", "Main Network Address"));
  EXPECT_EQ(setup.quit(), 0);

  for (const char* name : {"kelvane.cfg", "kelvane.aka"}) {
    struct stat info;
    // lstat looks at the link itself where stat would follow it. Had kelsetup put a new file in
    // the link's place, this would find a regular file.
    ASSERT_EQ(lstat(dir.file(name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
  }
  MainConfig written;
  ASSERT_EQ(readMainConfig(written, dir.file("real/kelvane.cfg").c_str()), ConfigRead::ok);
  EXPECT_EQ(fieldText(written.mainAddress), "2:450/1");
  std::vector<AkaEntry> akas;
  ASSERT_EQ(readListFile(dir.file("real/kelvane.aka").c_str(), akas), ListRead::loaded);
  ASSERT_EQ(akas.size(), 1u);
  EXPECT_EQ(fieldText(akas[0].akaAddress), "2:450/12");
  struct stat info;
  ASSERT_EQ(stat(dir.file("real/kelvane.cfg").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(dir.file("real/kelvane.aka").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  // No temporary or backup file may stay beside the targets. In the outer directory kelvane.dmn
  // and kelvane.msk are new, written by kelsetup itself.
  EXPECT_EQ(filesIn(dir.file("real")), (std::vector<std::string>{"kelvane.aka", "kelvane.cfg"}));
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"kelvane.aka", "kelvane.cfg",
                                                           "kelvane.dmn", "kelvane.msk", "real"}));
}
