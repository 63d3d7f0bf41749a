#include "outbound/node_busy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "outbound/bso.h"
#include "tests/log_lines.h"
#include "tests/outbound/outbound_fixture.h"

namespace {
struct NodeBusy : Outbound {
  std::string base = *nodeOutboundBase(run, {2, 450, 17, 0}, "");

  // A process id that no process has: a child's, once it has been reaped.
  static pid_t goneProcess() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }
  void age(const std::string& name, int seconds) {
    auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds);
    std::filesystem::last_write_time(dir.file(name), when);
  }
  // No more waiting for the node in this run: a standing flag gives up at once.
  void waitedEnough() { run.busyWaitSeconds[base] = kBusyWaitSeconds; }
};
}  // namespace

// The zone's directory, and a point's .pnt directory, are made again when
// another program removed them, whether or not this run made them before.
TEST_F(NodeBusy, VanishedDirectoriesAreMadeAgain) {
  std::string point = *nodeOutboundBase(run, {2, 450, 17, 5}, "");
  std::filesystem::remove_all(dir.file("out"));
  EXPECT_EQ(nodeOutboundBase(run, {2, 450, 17, 5}, ""), point);
  EXPECT_FALSE(dir.exists("out"));  // each is made once a run, unless needed again
  EXPECT_TRUE(holdNode(run, point, "2:450/17.5", true));
  releaseNodes(run);
  EXPECT_TRUE(dir.exists("out/01c20011.pnt"));

  std::filesystem::remove_all(dir.file("out"));
  std::string other = *nodeBasePath(run, {2, 450, 18, 7}, "");  // never made by this run
  EXPECT_EQ(setBusyFlag(run, other), FlagSet::created);
  EXPECT_TRUE(dir.exists("out/01c20012.pnt/00000007.bsy"));

  errno = ENOENT;
  EXPECT_FALSE(remadeVanishedDirectories(run, dir.file("nowhere/out/01c20011")));
  errno = EACCES;
  EXPECT_FALSE(remadeVanishedDirectories(run, point));
}

TEST_F(NodeBusy, FlagsOfANode) {
  EXPECT_FALSE(isNodeBusy(run, {2, 450, 17, 0}, ""));
  dir.write("out/01c20011.xsy", "");
  EXPECT_TRUE(isNodeBusy(run, {2, 450, 17, 0}, ""));
  EXPECT_FALSE(isNodeBusy(run, {2, 450, 18, 0}, ""));
  std::remove(dir.file("out/01c20011.xsy").c_str());
  dir.write("out/01c20011.bsy.old", "");
  EXPECT_FALSE(isBaseBusy(base));

  // BUSYSYSTEMSET never makes its flag over one that exists.
  dir.write("out/01c20011.bsy", "4242\n");
  EXPECT_EQ(setBusyFlag(run, base), FlagSet::existed);
  EXPECT_EQ(dir.read("out/01c20011.bsy"), "4242\n");
  dir.write("out/01c20011.csy", "");
  killBusyFlags(run, base);
  EXPECT_FALSE(dir.exists("out/01c20011.bsy"));
  EXPECT_FALSE(dir.exists("out/01c20011.csy"));
  EXPECT_EQ(setBusyFlag(run, base), FlagSet::created);
  EXPECT_EQ(dir.read("out/01c20011.bsy"), "");  // it outlives the run: no process named
  killBusyFlags(run, base);
  killBusyFlags(run, base);  // missing flags are no error

  // Over the message's own hold: BUSYSYSTEMSET's flag outlives it, and after
  // BUSYSYSTEMUNSET a flag the mailer then makes is the mailer's.
  ASSERT_TRUE(holdNode(run, base, "2:450/17", true));
  EXPECT_EQ(setBusyFlag(run, base), FlagSet::created);
  releaseNodes(run);
  EXPECT_EQ(dir.read("out/01c20011.bsy"), "");
  killBusyFlags(run, base);
  ASSERT_TRUE(holdNode(run, base, "2:450/17", true));
  killBusyFlags(run, base);
  dir.write("out/01c20011.bsy", "4242\n");
  releaseNodes(run);
  EXPECT_EQ(dir.read("out/01c20011.bsy"), "4242\n");
}

// The hold waits while the mailer has the node, then creates a flag of its
// own naming this process, keeps it for the rest of the message's actions
// and removes that flag alone.
TEST_F(NodeBusy, HoldWaitsForTheMailerAndRemovesOnlyItsOwnFlag) {
  dir.write("out/01c20011.bsy", std::to_string(getppid()) + "\n");  // alive: respected
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    std::remove(dir.file("out/01c20011.bsy").c_str());
  });
  EXPECT_TRUE(holdNode(run, base, "2:450/17", true));
  EXPECT_EQ(dir.read("out/01c20011.bsy"), std::to_string(getpid()) + "\n");
  dir.write("out/01c20011.csy", "");                   // a mailer about to call: its flag stays
  EXPECT_TRUE(holdNode(run, base, "2:450/17", true));  // held already
  releaseNodes(run);
  mailer.join();
  EXPECT_FALSE(dir.exists("out/01c20011.bsy"));
  EXPECT_TRUE(dir.exists("out/01c20011.csy"));
  EXPECT_GE(run.busyWaitSeconds[base], 1);
  EXPECT_FALSE(run.message.leftForNextRun);
  EXPECT_FALSE(dir.exists("kelvane.log"));

  // Off (NOBUSYSYSTEMFLAGS), or flagged by this run's BUSYSYSTEMSET: at once,
  // and no flag is touched.
  EXPECT_TRUE(holdNode(run, base, "2:450/17", false));
  releaseNodes(run);
  EXPECT_TRUE(dir.exists("out/01c20011.csy"));
  std::remove(dir.file("out/01c20011.csy").c_str());
  ASSERT_EQ(setBusyFlag(run, base), FlagSet::created);
  EXPECT_TRUE(holdNode(run, base, "2:450/17", true));
  releaseNodes(run);
  EXPECT_EQ(dir.read("out/01c20011.bsy"), "");
}

TEST_F(NodeBusy, StaleFlagsAreRemovedLiveOnesRespected) {
  struct Case {
    const char* flag;
    std::string content;
    int ageSeconds;
    std::string reason;  // "" when the flag stands
  };
  const std::string gone = std::to_string(goneProcess());
  const Case cases[] = {
      {"bsy", gone + "\n", 0, "process " + gone + " is gone"},
      {"csy", " " + gone + "\r\n", 0, "process " + gone + " is gone"},
      {"bsy", "", 13 * 3600, "older than 12 hours"},
      {"csy", std::to_string(getppid()) + "\n", 13 * 3600, "older than 12 hours"},
      {"bsy", "", 11 * 3600, ""},
      {"bsy", "binkd", 0, ""},
      {"csy", std::to_string(getppid()) + "\n", 0, ""},
      // This process holds no such flag: one of the same id left it.
      {"bsy", std::to_string(getpid()) + "\n", 0,
       "left by an earlier process " + std::to_string(getpid())},
      {"bsy", "1\n", 0, ""},  // init: alive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " '" + c.content + "'");
    std::string name = std::string("out/01c20011.") + c.flag;
    dir.write(name, c.content);
    age(name, c.ageSeconds);
    waitedEnough();
    run.message.leftForNextRun = false;
    EXPECT_EQ(holdNode(run, base, "2:450/17", true), !c.reason.empty());
    if (!c.reason.empty()) EXPECT_TRUE(dir.exists("out/01c20011.bsy"));  // ours
    releaseNodes(run);
    EXPECT_EQ(run.message.leftForNextRun, c.reason.empty());
    EXPECT_EQ(dir.exists(name), c.reason.empty());
    EXPECT_EQ(logLines(dir),
              std::vector<std::string>{
                  c.reason.empty() ? "^ KLVN  Node 2:450/17 busy, message left for the next run"
                                   : "! KLVN  Removed stale busy flag " + dir.file(name) + " (" +
                                         c.reason + ")"});
    std::remove(dir.file(name).c_str());
    std::remove(dir.file("kelvane.log").c_str());
  }
}

// The wait for one node is bounded for the whole run: after it, a node that
// is still busy is given up at once. Nodes held before are given back to the
// mailer while the run waits.
TEST_F(NodeBusy, WaitIsBoundedForTheRun) {
  std::string other = *nodeOutboundBase(run, {2, 450, 18, 0}, "");
  ASSERT_TRUE(holdNode(run, other, "2:450/18", true));
  ASSERT_TRUE(dir.exists("out/01c20012.bsy"));
  dir.write("out/01c20011.csy", "");
  run.busyWaitSeconds[base] = kBusyWaitSeconds - 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(holdNode(run, base, "2:450/17", true));
  EXPECT_FALSE(dir.exists("out/01c20012.bsy"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(run.busyWaitSeconds[base], kBusyWaitSeconds);
  EXPECT_TRUE(run.message.leftForNextRun);
  EXPECT_FALSE(dir.exists("out/01c20011.bsy"));
  EXPECT_EQ(dir.read("out/01c20011.csy"), "");

  // A flag that cannot be made (its outbound is gone): nothing is written either.
  std::string lost = dir.file("gone/out/01c20011");
  run.message.leftForNextRun = false;
  EXPECT_FALSE(holdNode(run, lost, "2:450/17", true));
  EXPECT_TRUE(run.message.leftForNextRun);
  EXPECT_EQ(logLines(dir).back(),
            "! KLVN  Can't create " + lost + ".bsy, message left for the next run");
}

// Between messages the run keeps its nodes a second at most, and its own
// flag makes no node busy for BUSYSYSTEMCHECK.
TEST_F(NodeBusy, NodesAreGivenBackWithinASecond) {
  ASSERT_TRUE(holdNode(run, base, "2:450/17", true));
  EXPECT_FALSE(isNodeBusy(run, {2, 450, 17, 0}, ""));
  dir.write("out/01c20011.csy", "");
  EXPECT_TRUE(isNodeBusy(run, {2, 450, 17, 0}, ""));
  std::remove(dir.file("out/01c20011.csy").c_str());
  releaseNodesHeldLong(run);
  EXPECT_TRUE(dir.exists("out/01c20011.bsy"));
  std::this_thread::sleep_for(kLongestHold + std::chrono::milliseconds(100));
  releaseNodesHeldLong(run);
  EXPECT_FALSE(dir.exists("out/01c20011.bsy"));
}

// The file a killed run left for its flags goes once its process is gone.
TEST_F(NodeBusy, FlagFilesOfGoneRunsAreRemoved) {
  const std::string gone = ".kelvane-flag." + std::to_string(goneProcess());
  dir.write("out/" + gone, "1\n");
  dir.write("out/.kelvane-flag.1", "1\n");  // alive
  ASSERT_TRUE(holdNode(run, base, "2:450/17", true));
  releaseNodes(run);
  EXPECT_FALSE(dir.exists("out/" + gone));
  EXPECT_TRUE(dir.exists("out/.kelvane-flag.1"));
  EXPECT_TRUE(dir.exists("out/.kelvane-flag." + std::to_string(getpid())));  // the run's own
}
