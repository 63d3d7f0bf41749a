#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/fields.h"
#include "tests/busy_fixture.h"
#include "tests/e2e/support.h"
#include "tests/message_fixture.h"

namespace {
const std::string kBanner =
    "Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker for FidoNet-technology nodes\n";
const std::string kEmptyMsk =
    "Warning : File kelvane.msk is empty or corrupt, scaning without any user script.\n";
// The gap after KLVN is where the name of the current message goes; it is empty for lines logged
// outside a message, which leaves two spaces.
const std::string kEmptyMskLog =
    "^ KLVN  File kelvane.msk is empty or corrupt, scaning without any user script.";
const std::string kHelp =
    "Command line arguments:\n"
    " /H - Display this help message.\n"
    " /Q - Quiet mode.\n"
    " /F <mask> - Scan files using <mask> instead of configuration file mask.\n"
    " /S <script> - Execute only one script <script>.\n"
    " /U <fromdir> <todir> - Unpack PKT from directory <fromdir> to directory <todir>.\n";

// Start-up with the empty script list that writeMinimalNode leaves.
std::string startEmptyMsk() {
  return kBanner + "Loading KELVANE.NDX...\nLoading KELVANE.MSK...\n" + kEmptyMsk +
         "Loading KELVANE.DMN...\n";
}

std::string progress(const std::string& file) {
  // Carriage return, 79 blanks, carriage return: this wipes the previous progress line without
  // starting a new one, and stays one short of 80 columns so the cursor does not wrap.
  return "\r" + std::string(79, ' ') + "\rScaning : " + file;
}

std::string removedLine(int pid) {
  return "Removed stale kelvane.bsy of process " + std::to_string(pid);
}

// Two quiet trackers in the directory, let go at the same moment.
std::vector<RunResult> runTwoTrackersAtOnce(const TempDir& dir) {
  // No byte is written to the gate. Each child blocks in read until the last write end closes,
  // then gets 0 for end of file and starts the tracker.
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<std::pair<pid_t, int>> children;
  for (int i = 0; i < 2; ++i) {
    int out[2];
    // Stopping early returns fewer than two results, which the caller's size check reports.
    if (pipe(out) != 0) break;
    pid_t child = fork();
    if (child == 0) {
      // The child inherits the gate's write end; while it kept that open, its own read could not
      // reach the end of file.
      close(gate[1]);
      char ignored;
      if (read(gate[0], &ignored, 1) != 0 || chdir(dir.path().c_str()) != 0) _exit(126);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(KELVANE_BIN, KELVANE_BIN, "/Q", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    children.emplace_back(child, out[0]);
  }
  close(gate[0]);
  close(gate[1]);  // both read the end of the gate at once
  std::vector<RunResult> results;
  for (auto [child, out] : children) {
    RunResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(out, buffer, sizeof buffer)) > 0) result.console.append(buffer, got);
    close(out);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    results.push_back(result);
  }
  return results;
}
}  // namespace

TEST(TrackerStart, BusyFlagPresentLeavesItAlone) {
  // The flag is not matched by its exact name: a longer name and one with another character in
  // place of the dot make the tracker busy as well.
  for (const char* flag : {"kelvane.bsy", "kelvane.bsy.old", "kelvanexbsy"}) {
    TempDir dir;
    writeMinimalNode(dir);
    dir.write(flag, "mine");
    RunResult run = runKelvane(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, kBanner + "Kelvane is busy\n");
    EXPECT_EQ(dir.read(flag), "mine");
    EXPECT_FALSE(dir.exists("kelvane.log"));
  }
}

TEST(TrackerStart, StaleBusyFlagIsRemovedAndLogged) {
  int dead = deadPid();
  TempDir dir;
  writeMinimalNode(dir);
  dir.write("kelvane.bsy", flagLine(dead));
  RunResult run = runKelvane(dir);
  EXPECT_EQ(run.status, 0);
  // The removal shows up twice: once as plain text and once as the echo of its log line with the
  // Error prefix. startEmptyMsk begins with the banner, which is cut off because it was already
  // printed ahead of both.
  EXPECT_EQ(run.console, kBanner + removedLine(dead) + "\nError : " + removedLine(dead) + "\n" +
                             startEmptyMsk().substr(kBanner.size()) +
                             "Warning : Nothing to do\n\n");
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN  " + removedLine(dead), kEmptyMskLog,
                                                     "^ KLVN  Nothing to do"}));
  EXPECT_FALSE(dir.exists("kelvane.bsy"));

  // A live process, or one of another host, keeps its flag.
  for (const std::string& flag : {flagLine(getpid()), flagLine(dead, thisHost() + ".other")}) {
    TempDir busy;
    writeMinimalNode(busy);
    // The second flag holds the same dead process id but another host name; from this machine
    // nothing can be said about that process, so the flag must stay.
    busy.write("kelvane.bsy", flag);
    run = runKelvane(busy);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, kBanner + "Kelvane is busy\n");
    EXPECT_EQ(busy.read("kelvane.bsy"), flag);
    EXPECT_FALSE(busy.exists("kelvane.log"));
  }
}

TEST(TrackerStart, TwoStartedTogetherRunOneAtATime) {
  TempDir dir;
  writeMinimalNode(dir);
  writeScripts(dir, {"s.scr"});
  // The pause keeps the winner running until the other has surely started.
  dir.write("s.scr", "COPY arch\nEXEC sleep 0.05\n");
  std::vector<std::string> messages;
  for (int n = 1; n <= 3; ++n) {
    MessageFixture message;
    message.from("Ann", 450, 1).to("Bob", 450, 1).subject("test");
    message.kludge("INTL 2:450/1 2:450/1").kludge("MSGID: 2:450/1 0000000" + std::to_string(n));
    messages.push_back(message.bytes());
    dir.write(std::to_string(n) + ".msg", messages.back());
  }
  const std::string busyConsole = kBanner + "Kelvane is busy\n";
  // The second pass adds a dead process's flag, so that both trackers may find it stale and
  // compete to remove it; still only one may run.
  for (bool stale : {false, true}) {
    for (int round = 0; round < 30; ++round) {
      // A fresh arch keeps copies of the previous round from passing for this round's.
      std::filesystem::remove_all(dir.file("arch"));
      std::filesystem::create_directory(dir.file("arch"));
      int dead = stale ? deadPid() : 0;
      if (stale) dir.write("kelvane.bsy", flagLine(dead));
      std::vector<RunResult> runs = runTwoTrackersAtOnce(dir);
      ASSERT_EQ(runs.size(), 2u);
      int busy = 0;
      for (const RunResult& run : runs) {
        EXPECT_EQ(run.status, 0);
        if (run.console == busyConsole) {
          ++busy;
          continue;
        }
        std::string first = kBanner + (stale ? removedLine(dead) + "\n" : "");
        EXPECT_EQ(run.console.substr(0, first.size()), first) << run.console;
      }
      EXPECT_EQ(busy, 1) << "stale " << stale << " round " << round;
      for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(dir.read("arch/" + std::to_string(n) + ".msg"), messages[n - 1]);
      // A fourth file would mean that some message was copied twice, that is, that both trackers
      // did the work.
      EXPECT_FALSE(dir.exists("arch/4.msg"));
      EXPECT_FALSE(dir.exists("kelvane.bsy"));
      // Stops at the first bad round; otherwise one cause could be reported for up to 60 rounds.
      if (HasFailure()) return;
    }
  }
}

TEST(TrackerStart, SwitchesAreCheckedBeforeLoading) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string console;
  };
  // Arguments are taken from left to right and the first decisive one wins: /h before word prints
  // the help, word before /H is an error with status 3. Switches match in either case, but the
  // message repeats them as typed, as with /s. The last case has 255 characters, one more than the
  // limit.
  const Case cases[] = {
      {{"/H"}, 0, kHelp},
      {{"/h", "word"}, 0, kHelp},
      {{"/Q", "/H"}, 0, kHelp},
      {{"word"}, 3, "Unknown command line argument : word\nTry KELVANE /H.\n"},
      {{"word", "/H"}, 3, "Unknown command line argument : word\nTry KELVANE /H.\n"},
      {{"/F"}, 3, "Missing argument for /F\nTry KELVANE /H.\n"},
      {{"/q", "/s"}, 3, "Missing argument for /s\nTry KELVANE /H.\n"},
      {{"/U", "in"}, 3, "Missing argument for /U\nTry KELVANE /H.\n"},
      {{"/F", std::string(255, 'x')},
       3,
       "Argument of /F is longer than 254 characters\nTry KELVANE /H.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;  // no configuration: nothing may be loaded before the check
    RunResult run = runKelvane(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.console, kBanner + c.console) << c.args[0];
    EXPECT_FALSE(dir.exists("kelvane.bsy"));
  }
}

TEST(TrackerStart, ConfigurationProblemsAreFatal) {
  struct Case {
    std::string bytes;  // empty: no file
    std::string line;
  };
  std::string goodRecord(reinterpret_cast<const char*>(&kConfigMagic), 8);
  // The cases get further one by one: no file, too few bytes, a wrong magic in a file of 2068
  // bytes, a right magic with nothing after it, and a right magic followed by a version that is
  // refused.
  const Case cases[] = {
      {"", "Fatal : Can't open kelvane.cfg\n"},
      {"KELVANE", "Fatal : File kelvane.cfg is not a Kelvane configuration file\n"},
      {"OTHERPR" + std::string(2061, '\0'),
       "Fatal : File kelvane.cfg is not a Kelvane configuration file\n"},
      {goodRecord, "Fatal : Invalid Kelvane configuration version ID\n"},
      {goodRecord + std::string("\2\0\0\0", 4),
       "Fatal : Invalid Kelvane configuration version ID\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.bytes.empty()) dir.write("kelvane.cfg", c.bytes);
    writeDomains(dir, {defaultDomain("out")});
    RunResult run = runKelvane(dir);
    EXPECT_EQ(run.status, 1) << c.line;
    EXPECT_EQ(run.console, kBanner + c.line);
    EXPECT_FALSE(dir.exists("kelvane.bsy"));
  }
}

TEST(TrackerStart, EmptyNetmailDirectory) {
  TempDir dir;
  writeMinimalNode(dir);
  RunResult run = runKelvane(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, startEmptyMsk() + "Warning : Nothing to do\n\n");
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{kEmptyMskLog, "^ KLVN  Nothing to do"}));
  EXPECT_FALSE(dir.exists("kelvane.bsy"));
}

TEST(TrackerStart, NodelistIndexStates) {
  struct Case {
    const char* bytes;  // nullptr: no file
    size_t size;
    int status;
    std::string console;
  };
  // A missing index only draws a warning and the run goes on with status 0, while an empty or too
  // short one ends it with status 4. In the last case the trailing abcd is left over and does no
  // harm.
  const Case cases[] = {
      {nullptr, 0, 0,
       "Warning : Can't open kelvane.ndx, run nodelist compiler.\nLoading KELVANE.MSK...\n" +
           kEmptyMsk + "Loading KELVANE.DMN...\nWarning : Nothing to do\n\n"},
      {"", 0, 4, "Error : File kelvane.ndx is empty or corrupt, run nodelist compiler.\n"},
      {"1234567", 7, 4, "Error : File kelvane.ndx is empty or corrupt, run nodelist compiler.\n"},
      {"\2\0\xc2\1\1\0\0\0abcd", 12, 0,
       "Loading KELVANE.MSK...\n" + kEmptyMsk +
           "Loading KELVANE.DMN...\nWarning : Nothing to do\n\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeMinimalNode(dir);
    std::remove(dir.file("kelvane.ndx").c_str());
    if (c.bytes) dir.write("kelvane.ndx", std::string(c.bytes, c.size));
    RunResult run = runKelvane(dir);
    EXPECT_EQ(run.status, c.status) << c.size;
    EXPECT_EQ(run.console, kBanner + "Loading KELVANE.NDX...\n" + c.console) << c.size;
    EXPECT_FALSE(dir.exists("kelvane.bsy"));
  }
}

TEST(TrackerStart, ScriptAndDomainListStates) {
  TempDir noMsk;
  writeMinimalNode(noMsk);
  std::remove(noMsk.file("kelvane.msk").c_str());
  RunResult run = runKelvane(noMsk);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, kBanner +
                             "Loading KELVANE.NDX...\nLoading KELVANE.MSK...\n"
                             "Warning : Can't open kelvane.msk, scaning without any user "
                             "script.\nLoading KELVANE.DMN...\nWarning : Nothing to do\n\n");

  // Unlike the script list, the domain list is required: missing or unusable, it ends the run with
  // status 6.
  for (bool present : {false, true}) {
    TempDir dir;
    writeMinimalNode(dir);
    std::remove(dir.file("kelvane.dmn").c_str());
    if (present) dir.write("kelvane.dmn", std::string(769, '\0'));
    run = runKelvane(dir);
    EXPECT_EQ(run.status, 6);
    std::string line = present ? "File kelvane.dmn is empty or corrupt, run setup utility."
                               : "Can't open kelvane.dmn, run setup utility.";
    EXPECT_EQ(run.console, startEmptyMsk() + "Error : " + line + "\n");
    EXPECT_EQ(logLines(dir), (std::vector<std::string>{kEmptyMskLog, "! KLVN  " + line}));
    EXPECT_FALSE(dir.exists("kelvane.bsy"));
  }
}

TEST(TrackerStart, LogFileThatCannotBeOpened) {
  TempDir dir;
  writeMinimalNode(dir);
  MainConfig config = defaultMainConfig();
  // The log is first needed for the empty script list's warning, so the run ends at that point and
  // the warning itself is not shown.
  setFieldText(config.logFile, "no/such/dir/kelvane.log");
  writeConfig(dir, config);
  RunResult run = runKelvane(dir);
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.console, kBanner +
                             "Loading KELVANE.NDX...\nLoading KELVANE.MSK...\n"
                             "Fatal : Can't Open/Create Log File no/such/dir/kelvane.log\n");
  EXPECT_FALSE(dir.exists("kelvane.bsy"));

  // An empty name fails on the first line that passes the filter.
  setFieldText(config.logFile, "");
  writeConfig(dir, config);
  // Without the index the first line to log comes earlier, so the run now fails right after the
  // index's loading line.
  std::remove(dir.file("kelvane.ndx").c_str());
  run = runKelvane(dir);
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.console, kBanner + "Loading KELVANE.NDX...\nFatal : Can't Open/Create Log File \n");

  // With every level off the bad name never matters.
  config.logLevels = 0;
  writeConfig(dir, config);
  run = runKelvane(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, startLines() + "\n");  // no warnings echoed at level 0
}

TEST(TrackerScan, ProgressLinesInNameOrder) {
  TempDir dir;
  writeMinimalNode(dir);
  MainConfig config = defaultMainConfig();
  setFieldText(config.scanFiles, dir.path() + "/net/*.msg");
  // Sets the ten lowest level bits, the one for debug lines among them.
  config.logLevels = 0x3FF;
  writeConfig(dir, config);
  for (const char* name : {"net/2.msg", "net/10.msg", "net/1.msg.bak", "net/x.txt"})
    dir.write(name, quietMessage());
  RunResult run = runKelvane(dir);
  EXPECT_EQ(run.status, 0);
  std::string expected = startEmptyMsk();
  std::vector<std::string> log = {kEmptyMskLog};
  // Names are sorted as text, so 10.msg comes before 2.msg. The mask need not match to the end of
  // the name, which lets 1.msg.bak in, while x.txt stays out.
  for (const char* name : {"1.msg.bak", "10.msg", "2.msg"}) {
    std::string file = dir.path() + "/net/" + name;
    expected += progress(file) + "\nDebug : Scaning : " + file + "\n";
    log.push_back("~ KLVN " + file + " Scaning : " + file);
  }
  EXPECT_EQ(run.console, expected + "\n");
  EXPECT_EQ(logLines(dir), log);
}

TEST(TrackerScan, FilterAndQuietMode) {
  TempDir dir;
  writeMinimalNode(dir);
  dir.write("5.msg", quietMessage());
  dir.write("other/7.msg", quietMessage());

  // Default levels leave the debug line out; the progress line still shows.
  RunResult run = runKelvane(dir);
  EXPECT_EQ(run.console, startEmptyMsk() + progress("5.msg") + "\n");
  EXPECT_EQ(logLines(dir), std::vector<std::string>{kEmptyMskLog});

  // /F wins over the configured mask, the last one counts; /Q echoes nothing.
  std::remove(dir.file("kelvane.log").c_str());
  run = runKelvane(dir, {"/f", "nothing", "/q", "/F", "other/*.msg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, startLines() + "\n");  // no warnings echoed at level 0
  // The log was removed between the runs, so this line comes from the second: /Q silences the
  // console, not the log.
  EXPECT_EQ(logLines(dir), std::vector<std::string>{kEmptyMskLog});
}
