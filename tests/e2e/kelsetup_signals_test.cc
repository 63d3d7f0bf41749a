#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/fields.h"
#include "tests/e2e/support.h"
#include "tests/e2e/tmux_session.h"

namespace {
namespace fs = std::filesystem;

// Every entry of the directory: its bytes and modification time.
using Snapshot = std::map<std::string, std::pair<std::string, fs::file_time_type>>;

Snapshot snapshot(const TempDir& dir) {
  Snapshot files;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    files[name] = {dir.read(name), fs::last_write_time(entry.path())};
  }
  return files;
}

// The four files, dated long ago so that any rewrite shows in the times.
void writeAllFour(const TempDir& dir, const MainConfig& config) {
  writeConfig(dir, config);
  writeScripts(dir, {"one.scr"});
  writeDomains(dir, {defaultDomain("/fido/out")});
  AkaEntry aka{};
  setFieldText(aka.akaZone, "2");
  setFieldText(aka.akaNet, "451");
  setFieldText(aka.akaAddress, "2:451/10");
  ASSERT_TRUE(writeListFile(dir.file("kelvane.aka").c_str(), std::vector<AkaEntry>{aka}));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    fs::last_write_time(entry.path(),
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
}

// kelsetup run by a script in the tmux pane that notes the terminal's modes
// (stty -g) before and after it in a directory of its own.
class ShellRun {
 public:
  // prelude: shell lines run first ("trap '' HUP" for a run under nohup).
  explicit ShellRun(const TempDir& dir, const std::string& prelude = "") {
    shell_.write("run.sh", "#!/bin/sh\n" + prelude + "stty -g > '" + shell_.file("before") +
                               "'\n'" + std::string(KELSETUP_BIN) + "'\nstatus=$?\nstty -g > '" +
                               shell_.file("after") + "'\nexit $status\n");
    fs::permissions(shell_.file("run.sh"), fs::perms::owner_all);
    session_ = std::make_unique<TmuxSession>(dir, shell_.file("run.sh"));
  }
  TmuxSession& pane() { return *session_; }
  std::string modesBefore() const { return shell_.read("before"); }
  std::string modesAfter() const { return shell_.read("after"); }

 private:
  TempDir shell_;
  std::unique_ptr<TmuxSession> session_;
};

MainConfig writtenConfigOf(const TempDir& dir) {
  MainConfig config;
  EXPECT_EQ(readMainConfig(config, dir.file("kelvane.cfg").c_str()), ConfigRead::ok);
  return config;
}

int flagOwner(const TempDir& dir) {
  std::string flag = dir.read("kelvane.bsy");
  return flag.empty() ? 0 : std::stoi(flag);
}

struct Signal {
  int number;
  const char* name;
};
const Signal kEndSignals[] = {
    {SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGQUIT, "QUIT"}, {SIGTERM, "TERM"}};

// Sends the signal to the run, which waits where reached() left it, and
// checks that it ended like a failure: modes back, nothing written, no flag.
void expectEndedBySignal(const TempDir& dir, ShellRun& run, const Snapshot& before,
                         const Signal& signal) {
  int pid = flagOwner(dir);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, signal.number), 0);
  EXPECT_EQ(run.pane().waitExit(), 128 + signal.number);
  EXPECT_FALSE(run.modesBefore().empty());
  EXPECT_EQ(run.modesAfter(), run.modesBefore());
  EXPECT_FALSE(dir.exists("kelvane.bsy"));
  EXPECT_TRUE(snapshot(dir) == before);
}
}  // namespace

TEST(KelsetupSignals, AtTheVersionQuestion) {
  for (const Signal& signal : kEndSignals) {
    SCOPED_TRACE(signal.name);
    TempDir dir;
    MainConfig config = defaultMainConfig();
    config.versionId = 2;
    writeAllFour(dir, config);
    Snapshot before = snapshot(dir);
    ShellRun run(dir);
    ASSERT_TRUE(run.pane().waitFor("Continue (Y/N) ?"));
    expectEndedBySignal(dir, run, before, signal);
  }
}

TEST(KelsetupSignals, InAnEditedDialog) {
  for (const Signal& signal : kEndSignals) {
    SCOPED_TRACE(signal.name);
    TempDir dir;
    writeAllFour(dir, defaultMainConfig());
    Snapshot before = snapshot(dir);
    ShellRun run(dir);
    TmuxSession& pane = run.pane();
    ASSERT_TRUE(pane.waitFor("Alt-X Exit"));
    pane.keys({"M-g", "g"});
    ASSERT_TRUE(pane.waitFor("SysOp Name"));
    pane.type("Nobody");
    // Ctrl-C typed is a key, and one that nothing takes.
    pane.keys({"C-c"});
    pane.type("X");
    ASSERT_TRUE(pane.waitFor("NobodyX"));
    expectEndedBySignal(dir, run, before, signal);
  }
}

TEST(KelsetupSignals, IgnoredHangupStaysIgnored) {
  TempDir dir;
  ShellRun run(dir, "trap '' HUP\n");
  TmuxSession& pane = run.pane();
  ASSERT_TRUE(pane.waitFor("Alt-X Exit"));
  pane.keys({"M-g", "g"});
  ASSERT_TRUE(pane.waitFor("SysOp Name"));
  ASSERT_EQ(kill(flagOwner(dir), SIGHUP), 0);
  pane.type("Nobody");
  ASSERT_TRUE(pane.waitFor("Nobody"));
  pane.keys({"Enter", "M-x"});
  EXPECT_EQ(pane.waitExit(), 0);
  EXPECT_EQ(run.modesAfter(), run.modesBefore());
  EXPECT_EQ(fieldText(writtenConfigOf(dir).sysopName), "Nobody");
}

TEST(KelsetupSignals, VersionAnswerEndsTheLineOnlyWhenRefused) {
  const std::string magicOnly(kConfigMagic, sizeof kConfigMagic);
  struct Case {
    std::string answer;
    std::string shown;  // the question's line and what follows it
  };
  const Case cases[] = {
      {"n", "Continue (Y/N) ?\n[exit 1]"},
      {"y", "Continue (Y/N) ?Loading KELVANE.MSK...\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("kelvane.cfg", magicOnly);
    TmuxSession pane(dir, KELSETUP_BIN);
    ASSERT_TRUE(pane.waitFor("Continue (Y/N) ?"));
    pane.type(c.answer);
    if (c.answer == "y") {
      ASSERT_TRUE(pane.waitFor("Alt-X Exit"));
      pane.keys({"M-x"});
    }
    EXPECT_GE(pane.waitExit(), 0);
    EXPECT_NE(pane.screen().find(c.shown), std::string::npos) << pane.screen();
  }
}
