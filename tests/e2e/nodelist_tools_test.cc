/*
 * Runs the nodelist compiler and the node add tool as programs in temporary directories, in places
 * followed by the tracker, and checks what they leave behind. A test writes the control file,
 * nodelists and old index into its TempDir, starts a tool through runKelnlc or runKeljoin, then
 * compares the exit status, the whole console text and the addresses that indexRecords decodes
 * from kelvane.ndx. That index is the state the programs share: the compiler replaces it, the add
 * tool appends to it, and the tracker loads it. Where both tools are used, the compiler therefore
 * has to run first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/address.h"
#include "nodelist/node_index.h"
#include "tests/busy_fixture.h"
#include "tests/e2e/support.h"
#include "tests/message_fixture.h"

namespace {
// Console text is compared whole, so the expected output of a tool run starts with that tool's
// banner.
const std::string kKelnlcBanner =
    "Kelvane 3.06/i586-pc-linux-gnulibc1 Nodelist Compiler for FidoNet-technology nodes\n";
const std::string kKeljoinBanner =
    "Kelvane 3.06/i586-pc-linux-gnulibc1 Node Add Tool for FidoNet-technology nodes\n";
// Two records that no compile in these tests writes.
const std::string kOldIndex = std::string("\7\0\7\0\7\0\0\0\7\0\7\0\10\0\0\0", 16);

RunResult runKelnlc(const TempDir& dir, const std::vector<std::string>& args = {}) {
  return runProgram(KELNLC_BIN, dir, args);
}
RunResult runKeljoin(const TempDir& dir, const std::vector<std::string>& args) {
  return runProgram(KELJOIN_BIN, dir, args);
}

// Gives the addresses in file order with duplicates kept, so a comparison with its result also
// pins the order in which a tool wrote the records.
std::vector<std::string> indexRecords(const TempDir& dir) {
  std::string bytes = dir.read("kelvane.ndx");
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
  // size that is no multiple of the record size fails the test here, and the loop below still
  // decodes the whole records.
  EXPECT_EQ(bytes.size() % kNodeIndexRecordSize, 0u);
  std::vector<std::string> list;
  for (size_t at = 0; at + kNodeIndexRecordSize <= bytes.size(); at += kNodeIndexRecordSize) {
    NodeIndexRecord r =
        decodeNodeIndexRecord(reinterpret_cast<const unsigned char*>(bytes.data() + at));
    list.push_back(formatAddress({r.zone, r.net, r.node, r.point}));
  }
  return list;
}

// The line starts with a carriage return and has no line end, so on a terminal each node
// overwrites the one before. The precision fills with zeros: zone 2, net 450, node 17 gives
// Zone:0002 Net:0450 Node:00017.
std::string progress(int zone, int net, int node) {
  char text[64];
  std::snprintf(text, sizeof text, "\rAdding to Index : Zone:%-4.4d Net:%-4.4d Node:%-5.5d", zone,
                net, node);
  return text;
}

// Unlike a progress line this one ends itself; the tests add the line end that follows the last
// node of a nodelist.
std::string compiling(const std::string& name) { return "Compiling nodelist : " + name + "\n"; }

// The tracker's start on a minimal node with the index the tools left.
RunResult runTrackerOnIndex(const TempDir& dir) {
  // The index is read before writeMinimalNode and written back after it, so the tracker meets the
  // tools' index whatever that helper puts under the same name.
  std::string index = dir.read("kelvane.ndx");
  writeMinimalNode(dir);
  dir.write("kelvane.ndx", index);
  return runKelvane(dir);
}

using Records = std::vector<std::string>;
}  // namespace

TEST(KelnlcRun, CompilesANodelistOverTheOldIndex) {
  TempDir dir;
  dir.write("kelvane.ndx", kOldIndex);
  // Mixes both kinds of line end, a comment and lower case commands, all of which the compiler has
  // to accept.
  dir.write("kelnlc.ctl", "; my nodelists\r\nnodelist nodelist.123\r\nnodelist missing.txt\n");
  // Zone, Region and Host set the running address and give node 0 of it; the lines after them add
  // a node in net 450. The last three lines carry prefixes the compiler does not know: a lower
  // case zone, Boss and the old end-of-file character.
  dir.write("nodelist.123",
            ";A FidoNet Nodelist for Friday, December 12, 2025 -- Day number 346 : 12345\r\n"
            ";\r\n"
            "Zone,2,Europe,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
            "Region,45,Region_45,Somewhere,Sysop_Name,-Unpublished-,300\r\n"
            "Host,450,Net_450,City,Sysop_Name,7-495-555-1234,300,CM\r\n"
            ",17,Node_17,City,Sysop_Name,7-495-555-1717,300,CM,IBN\r\n"
            "Hub,100,Hub_100,City,Sysop_Name,7-495-555-1000,300\r\n"
            "Down,101,Node_101,City,Sysop_Name,-Unpublished-,300\r\n"
            "zone,3,Lower,x\r\n"
            "Boss,2:450/17\r\n"
            "\x1a");
  RunResult run = runKelnlc(dir);
  EXPECT_EQ(run.status, 0);
  // One progress line is spelled out instead of built, so that a mistake in progress() cannot hide
  // the same mistake in the tool. A missing nodelist is reported and still leaves the status 0.
  EXPECT_EQ(run.console, kKelnlcBanner + compiling("nodelist.123") + progress(2, 0, 0) +
                             progress(2, 45, 0) + progress(2, 450, 0) +
                             "\rAdding to Index : Zone:0002 Net:0450 Node:00017" +
                             progress(2, 450, 100) + progress(2, 450, 101) +
                             "Unknown nodelist prefix : zone\n"
                             "Unknown nodelist prefix : Boss\n"
                             "Unknown nodelist prefix : \x1a\n"
                             "\n" +
                             compiling("missing.txt") + "Can't open missing.txt\n\n");
  // The records of kOldIndex are gone: the index was replaced, not extended. The lines with
  // unknown prefixes gave no record.
  EXPECT_EQ(indexRecords(dir),
            (Records{"2:0/0", "2:45/0", "2:450/0", "2:450/17", "2:450/100", "2:450/101"}));
  EXPECT_FALSE(dir.exists("kelvane.bsy"));
  EXPECT_FALSE(dir.exists("kelvane.ndx.new"));

  RunResult tracker = runTrackerOnIndex(dir);
  EXPECT_EQ(tracker.status, 0);
  // The tracker names the index file when it refuses it, so silence about it means the index was
  // accepted.
  EXPECT_EQ(tracker.console.find("kelvane.ndx"), std::string::npos) << tracker.console;
}

TEST(KelnlcRun, SegmentsAndTheRunningAddressAcrossFiles) {
  TempDir dir;
  // The address of a segment gives the zone and net its lines start in. Its node, point and domain
  // leave no trace: 2:5020/0.4@fidonet yields 2:5020/3 and 2:5020/4, and no record for 2:5020/0.
  dir.write("kelnlc.ctl",
            "NODELIST first\n"
            "NODELIST second\n"
            "NODELISTSEGMENT 2:5020/0.4@fidonet seg5020.txt\n"
            "NODELISTSEGMENT 2:450/0 seg450.txt\n"
            "OTHERCOMMAND with words\n");
  dir.write("first", "Zone,2\r\nHost,450\r\n,1\r\n");
  dir.write("second", ",2\r\n");  // goes on in the net the first file ended in
  dir.write("seg5020.txt", ",3\r\nHub,4\r\n");
  dir.write("seg450.txt", ",17\r\n");
  RunResult run = runKelnlc(dir);
  EXPECT_EQ(run.status, 0);
  // The unknown command is reported in its place and does not change the status. The second line
  // end after it closes the run.
  EXPECT_EQ(run.console,
            kKelnlcBanner + compiling("first") + progress(2, 0, 0) + progress(2, 450, 0) +
                progress(2, 450, 1) + "\n" + compiling("second") + progress(2, 450, 2) + "\n" +
                compiling("seg5020.txt") + progress(2, 5020, 3) + progress(2, 5020, 4) + "\n" +
                compiling("seg450.txt") + progress(2, 450, 17) + "\n" +
                "Error : Unknown Nodelist Command : OTHERCOMMAND\n\n");
  // Records stand in the order the lines were read, not sorted: 2:450/17 comes after the nodes of
  // net 5020.
  EXPECT_EQ(indexRecords(dir), (Records{"2:0/0", "2:450/0", "2:450/1", "2:450/2", "2:5020/3",
                                        "2:5020/4", "2:450/17"}));
}

TEST(KelnlcRun, Masks) {
  TempDir dir;
  // Each file holds one zone line, so each compiled file adds exactly one 1:0/0 record and the
  // records count the files taken.
  for (const char* name :
       {"nl/NODELIST.ZIP", "nl/NODELIST.123", "nl/NODELIST.000", "nl/NODELIST.0000", "nl/readme"})
    dir.write(name, "Zone,1\r\n");
  // The numeric mask takes .123 and .000 but neither .ZIP nor the four digits of .0000. The mask
  // ending in Z finds NODELIST.ZIP, while *.zip finds nothing because case counts.
  dir.write("kelnlc.ctl",
            "NODELISTMASKNUMERIC nl/NODELIST.*\n"
            "NODELISTMASK nl/NODELIST.Z\n"
            "NODELISTMASK nl/*.zip\n"
            "NODELISTMASKNUMERIC nl/readme\n"  // a match, but not numeric: nothing said
            "NODELISTMASKNUMERIC *.999\n");
  RunResult run = runKelnlc(dir);
  EXPECT_EQ(run.status, 0);
  std::string one = progress(1, 0, 0) + "\n";
  // The files a mask matches are compiled in name order: .000 comes before .123 although it was
  // created later.
  EXPECT_EQ(run.console, kKelnlcBanner + compiling("nl/NODELIST.000") + one +
                             compiling("nl/NODELIST.123") + one + compiling("nl/NODELIST.ZIP") +
                             one + "Nodelists nl/*.zip not found\n" +
                             "Nodelists *.999 not found\n\n");
  // Equal addresses are not merged.
  EXPECT_EQ(indexRecords(dir), (Records{"1:0/0", "1:0/0", "1:0/0"}));
}

TEST(KelnlcRun, ControlFileOfCommentsOnlyLeavesAnEmptyIndex) {
  TempDir dir;
  dir.write("kelvane.ndx", kOldIndex);
  // Blank lines and lines of spaces are passed over like comments, so no command is left to run.
  dir.write("kelnlc.ctl", "; nothing yet\r\n\r\n   \n;NODELIST nodelist.123\n");
  RunResult run = runKelnlc(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, kKelnlcBanner + "\n");
  // Checked apart from the content, to tell an empty index from one that is not there.
  EXPECT_TRUE(dir.exists("kelvane.ndx"));
  EXPECT_EQ(dir.read("kelvane.ndx"), "");

  RunResult tracker = runTrackerOnIndex(dir);
  // An empty index is a normal result for the compiler, but the tracker refuses to start on it.
  EXPECT_EQ(tracker.status, 4);
  EXPECT_NE(tracker.console.find("File kelvane.ndx is empty or corrupt"), std::string::npos);
}

// Each case ends the run before the old index is touched, and kOldIndex must come back byte for
// byte.
TEST(KelnlcRun, RefusalsLeaveTheOldIndex) {
  struct Case {
    const char* busyFlag;  // nullptr: none
    bool control;
    std::vector<std::string> args;
    int status;
    std::string console;
  };
  const std::string help = "Command line arguments:\n /H - Display this help message\n";
  // The order of checks shows in the rows. A busy flag wins over a bad argument, and a name that
  // goes on after .bsy counts as a flag too. Arguments are taken from the left: /H before word
  // gives help with status 0, word before /H gives status 3. Help does not need the control file.
  const Case cases[] = {
      {"kelvane.bsy", true, {}, 0, "Kelvane is busy\n"},
      {"kelvane.bsy.old", true, {"word"}, 0, "Kelvane is busy\n"},
      {nullptr, false, {}, 1, "Can't open kelnlc.ctl\n"},
      {nullptr, true, {"/H"}, 0, help},
      {nullptr, false, {"/h", "word"}, 0, help},
      {nullptr, true, {"word", "/H"}, 3, "Unknown command line argument : word\nTry KELNLC /H.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("kelvane.ndx", kOldIndex);
    // The text names no process, so the flag cannot be found stale and has to stay as it is.
    if (c.busyFlag) dir.write(c.busyFlag, "theirs");
    if (c.control) dir.write("kelnlc.ctl", "NODELIST nl\n");
    dir.write("nl", "Zone,2\n");
    RunResult run = runKelnlc(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.console;
    EXPECT_EQ(run.console, kKelnlcBanner + c.console);
    EXPECT_EQ(dir.read("kelvane.ndx"), kOldIndex) << c.console;
    EXPECT_FALSE(dir.exists("kelvane.ndx.new"));
    // A flag that was there before the run keeps its content; without one, the run must not leave
    // its own.
    if (c.busyFlag)
      EXPECT_EQ(dir.read(c.busyFlag), "theirs");
    else
      EXPECT_FALSE(dir.exists("kelvane.bsy"));
  }
}

TEST(KelnlcRun, StaleBusyFlagIsRemovedLiveOneStands) {
  // One flag names a process that is gone, the other this test, which is alive for as long as the
  // tool runs.
  int dead = deadPid();
  for (const std::string& flag : {flagLine(dead), flagLine(getpid())}) {
    TempDir dir;
    dir.write("kelvane.ndx", kOldIndex);
    dir.write("kelvane.bsy", flag);
    dir.write("kelnlc.ctl", "NODELIST nl\n");
    dir.write("nl", "Zone,2\n");
    RunResult run = runKelnlc(dir);
    EXPECT_EQ(run.status, 0);
    // Both runs end with status 0, so the console and the index tell a compile from a refusal.
    if (flag == flagLine(dead)) {
      EXPECT_EQ(run.console, kKelnlcBanner + "Removed stale kelvane.bsy of process " +
                                 std::to_string(dead) + "\n" + compiling("nl") + progress(2, 0, 0) +
                                 "\n\n");
      EXPECT_EQ(indexRecords(dir), Records{"2:0/0"});
      EXPECT_FALSE(dir.exists("kelvane.bsy"));
    } else {
      EXPECT_EQ(run.console, kKelnlcBanner + "Kelvane is busy\n");
      EXPECT_EQ(dir.read("kelvane.ndx"), kOldIndex);
      EXPECT_EQ(dir.read("kelvane.bsy"), flag);
    }
  }
}

TEST(KelnlcRun, NewIndexIsWrittenBesideTheOldOne) {
  // A leftover of an interrupted run is replaced, never written through.
  TempDir dir;
  dir.write("kelvane.ndx", kOldIndex);
  dir.write("elsewhere", "keep");
  // If the tool opened this name for writing as it stands, the new index would land in elsewhere
  // through the link.
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("kelvane.ndx.new").c_str()), 0);
  dir.write("kelnlc.ctl", "NODELIST nl\n");
  dir.write("nl", "Zone,2\n");
  RunResult run = runKelnlc(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(indexRecords(dir), Records{"2:0/0"});
  EXPECT_EQ(dir.read("elsewhere"), "keep");
  // Asks about the link itself, since a check that follows links answers for the target.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("kelvane.ndx.new")));
  EXPECT_FALSE(dir.exists("kelvane.ndx.new"));

  // An index that cannot be replaced is reported; nothing is left behind.
  TempDir blocked;
  // Makes kelvane.ndx a directory with a file in it, which a rename cannot replace. The nodelist
  // is compiled first and the failure comes at the end, so the progress line is part of the
  // expected text.
  blocked.write("kelvane.ndx/inside", "");
  blocked.write("kelnlc.ctl", "NODELIST nl\n");
  blocked.write("nl", "Zone,2\n");
  run = runKelnlc(blocked);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console,
            kKelnlcBanner + compiling("nl") + progress(2, 0, 0) + "\nCan't create kelvane.ndx\n");
  EXPECT_FALSE(blocked.exists("kelvane.ndx.new"));
  EXPECT_FALSE(blocked.exists("kelvane.bsy"));

  // Nor can one be started where the new file cannot be made.
  TempDir noRoom;
  noRoom.write("kelvane.ndx", kOldIndex);
  // Here the name of the new file is taken by a directory. The output has no compiling line: the
  // new file is opened before a nodelist is read.
  noRoom.write("kelvane.ndx.new/inside", "");
  noRoom.write("kelnlc.ctl", "NODELIST nl\n");
  run = runKelnlc(noRoom);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, kKelnlcBanner + "Can't create kelvane.ndx\n");
  EXPECT_EQ(noRoom.read("kelvane.ndx"), kOldIndex);
  EXPECT_FALSE(noRoom.exists("kelvane.bsy"));
}

TEST(KeljoinRun, CreatesTheIndexAndTheTrackerLoadsIt) {
  TempDir dir;
  // The console line drops the point but the record keeps it: 2:450/17.5 is announced as 2:450/17.
  // A missing node becomes 0, a word that is no address is added as 0:0/0, and the domain is
  // dropped.
  RunResult run = runKeljoin(dir, {"2:450/17", "2:450/17.5", "2:450", "abc", "1:2/3.4@fidonet"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, kKeljoinBanner +
                             "Adding 2:450/17\nAdding 2:450/17\nAdding 2:450/0\nAdding 0:0/0\n"
                             "Adding 1:2/3\n");
  EXPECT_EQ(indexRecords(dir), (Records{"2:450/17", "2:450/17.5", "2:450/0", "0:0/0", "1:2/3.4"}));

  TempDir one;
  runKeljoin(one, {"2:450/17"});
  RunResult tracker = runTrackerOnIndex(one);
  EXPECT_EQ(tracker.status, 0);
  EXPECT_EQ(tracker.console.find("kelvane.ndx"), std::string::npos) << tracker.console;
}

// A busy flag stops the compiler but not this tool, and the flag is left in place.
TEST(KeljoinRun, AppendsToAnExistingIndexWhateverTheBusyFlag) {
  TempDir dir;
  dir.write("kelvane.ndx", kOldIndex);
  dir.write("kelvane.bsy", "");
  RunResult run = runKeljoin(dir, {"2:450/100.5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, kKeljoinBanner + "Adding 2:450/100\n");
  // The escapes in kOldIndex are octal, so \10 is 8 and its second record reads 7:7/8.
  EXPECT_EQ(indexRecords(dir), (Records{"7:7/7", "7:7/8", "2:450/100.5"}));
  EXPECT_TRUE(dir.exists("kelvane.bsy"));

  TempDir cut;  // a record cut by a killed run is dropped, not appended to
  // Three bytes after two whole records make 19. Appending there would put the new record out of
  // step with the 8-byte grid, so the file has to go back to 16 bytes first.
  cut.write("kelvane.ndx", kOldIndex + std::string("\2\0\xc2", 3));
  EXPECT_EQ(runKeljoin(cut, {"2:450/100.5"}).status, 0);
  EXPECT_EQ(indexRecords(cut), (Records{"7:7/7", "7:7/8", "2:450/100.5"}));
}

TEST(KeljoinRun, UsageAndFailures) {
  TempDir dir;
  RunResult run = runKeljoin(dir, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, kKeljoinBanner + "Usage: KELJOIN <address> [<address> ...]\n");
  // Even a call without addresses creates the index, and the tracker then refuses it as empty.
  EXPECT_TRUE(dir.exists("kelvane.ndx"));
  EXPECT_EQ(dir.read("kelvane.ndx"), "");
  EXPECT_EQ(runTrackerOnIndex(dir).status, 4);

  TempDir unopenable;
  unopenable.write("kelvane.ndx/inside", "");
  run = runKeljoin(unopenable, {"2:450/17"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, kKeljoinBanner + "Can't open kelvane.ndx\n");

  // The skip leaves the test at once, so this part stands last and the checks above have already
  // run.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir full;
  // The device can be opened but refuses writes for lack of space, so the address is announced
  // before the error appears.
  ASSERT_EQ(symlink("/dev/full", full.file("kelvane.ndx").c_str()), 0);
  run = runKeljoin(full, {"2:450/17"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, kKeljoinBanner + "Adding 2:450/17\nCan't write kelvane.ndx\n");
}

TEST(NodelistTools, TrackerListsWhatTheyWrote) {
  TempDir dir;
  writeMinimalNode(dir);
  // Without this file the tracker runs no user script and says so in the log line expected below.
  std::remove(dir.file("kelvane.msk").c_str());
  dir.write("kelnlc.ctl", "NODELIST nodelist.001\n");
  dir.write("nodelist.001", "Zone,2\r\nHost,450\r\n,10\r\n,1\r\n");
  // The compiler replaces the index and the add tool extends it; the other order would lose
  // 2:5020/7.3.
  ASSERT_EQ(runKelnlc(dir).status, 0);
  ASSERT_EQ(runKeljoin(dir, {"2:5020/7.3"}).status, 0);

  MessageFixture listed;  // both ends compiled
  listed.from("Ann", 450, 10).to("Bob", 450, 1);
  listed.kludge("INTL 2:450/1 2:450/10").kludge("MSGID: 2:450/10 00000001");
  MessageFixture joined;  // from a point of the joined node to an unknown one
  // The stored header is given net and node; the zone comes from the INTL line and the point from
  // FMPT, which together make the sender 2:5020/7.3.
  joined.from("Cy", 5020, 7).to("Dee", 450, 99);
  joined.kludge("INTL 2:450/99 2:5020/7").kludge("FMPT 3").kludge("MSGID: 2:5020/7.3 00000002");
  dir.write("1.msg", listed.bytes());
  dir.write("2.msg", joined.bytes());

  RunResult run = runKelvane(dir);
  EXPECT_EQ(run.status, 0);
  // The log has no line for 1.msg and none for the sender of 2.msg, so the records of both tools
  // were found, although node 10 stands before node 1 in the index.
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "^ KLVN  Can't open kelvane.msk, scaning without any user script.",
                               "^ KLVN 2.msg Unlisted To Address",
                           }));
}
