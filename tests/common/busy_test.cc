/*
 * Checks how the busy flag kelvane.bsy is taken, respected, replaced and released. The flag is a
 * file in the current directory holding a process id and host name, so the fixture moves each test
 * into a temporary directory. The parent process stands for a live holder and a child already
 * waited for stands for a dead one. A flag may be replaced just when its line is well formed and
 * names a dead process on this host; in the doubtful cases tested here the answer is busy and the
 * file stays.
 */
#include "common/busy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tests/busy_fixture.h"
#include "tests/temp_dir.h"

namespace {
// The flag lives in the current directory: each test works in a fresh one.
class BusyFlag : public ::testing::Test {
 protected:
  // home_ is read in the initializer list, before the body changes the directory.
  BusyFlag() : home_(std::filesystem::current_path()) { std::filesystem::current_path(dir.path()); }
  ~BusyFlag() override {
    // The flag is found by a relative name, so it must be released before going back. Going back
    // in turn precedes the destruction of dir, which would otherwise still be the current
    // directory.
    releaseBusyFlag();
    std::filesystem::current_path(home_);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      found.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted to compare them with
    // a fixed list.
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir dir;

 private:
  std::filesystem::path home_;
};
}  // namespace

TEST_F(BusyFlag, TakenWithOneLineAndReleased) {
  // The -1 shows that the call itself writes stalePid, giving 0 when no stale flag was replaced.
  int stalePid = -1;
  EXPECT_EQ(takeBusyFlag(stalePid), BusyTake::taken);
  EXPECT_EQ(stalePid, 0);
  EXPECT_EQ(dir.read("kelvane.bsy"), flagLine(getpid()));
  EXPECT_EQ(names(), std::vector<std::string>{"kelvane.bsy"});

  // Its own flag stands against a second taker, which leaves it alone.
  EXPECT_EQ(takeBusyFlag(stalePid), BusyTake::busy);
  EXPECT_EQ(dir.read("kelvane.bsy"), flagLine(getpid()));

  releaseBusyFlag();
  EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(BusyFlag, ReleaseLeavesAFlagThatIsNotItsOwn) {
  // The parent is alive and is not this process, so its flag can be neither taken over nor
  // released here.
  dir.write("kelvane.bsy", flagLine(getppid()));
  int stalePid = 0;
  EXPECT_EQ(takeBusyFlag(stalePid), BusyTake::busy);
  releaseBusyFlag();
  EXPECT_EQ(dir.read("kelvane.bsy"), flagLine(getppid()));
}

TEST_F(BusyFlag, StaleFlagOfAGoneProcessIsReplaced) {
  int dead = deadPid();
  dir.write("kelvane.bsy", flagLine(dead));
  int stalePid = 0;
  testing::internal::CaptureStdout();
  BusyTake take = takeBusyFlag(stalePid);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Removed stale kelvane.bsy of process " + std::to_string(dead) + "\n");
  EXPECT_EQ(take, BusyTake::taken);
  EXPECT_EQ(stalePid, dead);
  EXPECT_EQ(dir.read("kelvane.bsy"), flagLine(getpid()));
  // No aside name may be left over once the takeover is done.
  EXPECT_EQ(names(), std::vector<std::string>{"kelvane.bsy"});
}

TEST_F(BusyFlag, AsideNameOfAKilledTakeoverIsClearedOnlyWhenItsTakerIsGone) {
  int dead = deadPid();
  // Two dead processes are involved: the suffix names the one that was taking over, the content
  // the one that held the flag. The message and stalePid must report the latter.
  std::string aside = "kelvane.bsy.stale." + std::to_string(deadPid());
  dir.write(aside, flagLine(dead));
  int stalePid = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(takeBusyFlag(stalePid), BusyTake::taken);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Removed stale kelvane.bsy of process " + std::to_string(dead) + "\n");
  EXPECT_EQ(stalePid, dead);
  EXPECT_EQ(names(), std::vector<std::string>{"kelvane.bsy"});
  // Gives up the flag just taken, so that the busy answer below can come only from the aside name.
  releaseBusyFlag();

  std::string live = "kelvane.bsy.stale." + std::to_string(getppid());  // a takeover at work
  dir.write(live, flagLine(dead));
  EXPECT_EQ(takeBusyFlag(stalePid), BusyTake::busy);
  // With the process in the suffix alive, its aside file is left alone and no kelvane.bsy is
  // created next to it.
  EXPECT_EQ(names(), std::vector<std::string>{live});
}

TEST_F(BusyFlag, FlagsThatAreRespected) {
  int dead = deadPid();
  struct Case {
    const char* what;
    std::string name;
    std::string content;
    const char* beside;  // another name the busy test finds, or nullptr
  };
  // Most rows spoil one thing in an otherwise stale flag: the host, the newline, trailing text or
  // a sign before the id. The last two rows rest on the busy test matching unanchored, so that
  // kelvane.bsy.old counts as a flag too, even beside a stale one.
  const Case cases[] = {
      {"own process", "kelvane.bsy", flagLine(getpid()), nullptr},
      {"parent process", "kelvane.bsy", flagLine(getppid()), nullptr},
      {"empty", "kelvane.bsy", "", nullptr},
      {"old style", "kelvane.bsy", "mine", nullptr},
      {"other host", "kelvane.bsy", flagLine(dead, thisHost() + "x"), nullptr},
      {"no newline", "kelvane.bsy", std::to_string(dead) + " " + thisHost(), nullptr},
      {"more after the line", "kelvane.bsy", flagLine(dead) + "x", nullptr},
      {"signed pid", "kelvane.bsy", "+" + flagLine(dead), nullptr},
      {"another name", "kelvane.bsy.old", flagLine(dead), nullptr},
      {"stale beside another name", "kelvane.bsy", flagLine(dead), "kelvane.bsy.old"},
  };
  for (const Case& c : cases) {
    // A directory of its own keeps the files of one case from making the next one busy.
    TempDir caseDir;
    std::filesystem::current_path(caseDir.path());
    caseDir.write(c.name, c.content);
    if (c.beside) caseDir.write(c.beside, "");
    int stalePid = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(takeBusyFlag(stalePid), BusyTake::busy) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    EXPECT_EQ(stalePid, 0) << c.what;
    EXPECT_EQ(caseDir.read(c.name), c.content) << c.what;
    // Counting the entries shows that nothing was added or removed, aside names included.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(caseDir.path()), {}),
              c.beside ? 2 : 1)
        << c.what;
  }
  // The last caseDir is gone by now, so the fixture's release needs an existing directory to work
  // in.
  std::filesystem::current_path(dir.path());
}

TEST_F(BusyFlag, UnreadableFlagIsRespected) {
  // Root reads whatever the mode says.
  if (geteuid() == 0) GTEST_SKIP() << "root reads a flag of mode 000";
  dir.write("kelvane.bsy", flagLine(deadPid()));
  // The content names a dead process and would count as stale if it could be read. Without reading
  // it nothing is known of the holder, so the answer must be busy.
  chmod(dir.file("kelvane.bsy").c_str(), 0);
  int stalePid = -1;
  EXPECT_EQ(takeBusyFlag(stalePid), BusyTake::busy);
  EXPECT_EQ(stalePid, 0);
  EXPECT_EQ(names(), std::vector<std::string>{"kelvane.bsy"});
}
