// kelcheck --try: the tracker's own run over given messages, traced, with
// nothing on disk changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "common/fields.h"
#include "tests/e2e/support.h"
#include "tests/message_fixture.h"

namespace fs = std::filesystem;

namespace {
// Everything a change on disk could touch: each entry's kind, size, bytes,
// permissions and modification time, the directories' own included.
std::map<std::string, std::string> treeOf(const TempDir& dir) {
  std::map<std::string, std::string> tree;
  auto describe = [&](const fs::path& path) {
    // lstat describes a symbolic link itself and not its target, so a link put in place of a file
    // shows up as a change.
    struct stat status;
    // An entry that can't be examined still gets a value, so it differs from a described one
    // instead of ending the test.
    if (lstat(path.c_str(), &status) != 0) return std::string("gone");
    std::ostringstream entry;
    // st_mode holds the kind of entry and its permissions in one number. std::oct stays in force
    // on the stream, so std::dec has to follow or the size and times would come out in octal too.
    entry << std::oct << status.st_mode << std::dec << " " << status.st_size << " "
          << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
    // Only regular files have bytes to read. A directory is judged by its mode, size and
    // modification time, and that time moves when an entry in it is added, removed or renamed. The
    // access time is left out, because reading the files here may change it.
    if (S_ISREG(status.st_mode)) entry << " " << dir.read(fs::relative(path, dir.path()));
    return entry.str();
  };
  // The iterator below yields what is inside the directory but not the directory itself. Without
  // this entry, a file made and removed again directly in the root would leave no difference.
  tree["."] = describe(dir.path());
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path()))
    tree[fs::relative(entry.path(), dir.path()).string()] = describe(entry.path());
  return tree;
}

// Puts --try ahead of the given arguments, so that options such as --script and the message names
// follow it in the order the test gave them.
RunResult runTry(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all{"--try"};
  all.insert(all.end(), args.begin(), args.end());
  return runProgram(KELCHECK_BIN, dir, all);
}

// What the console starts with when loading gets through all three files with nothing to report.
// With an empty script list a "would log" line comes between the second and the third, so a test
// with such a list has to spell out its own text.
const std::string kLoading =
    "Loading KELVANE.NDX...\nLoading KELVANE.MSK...\nLoading KELVANE.DMN...\n";

// A node at 2:450/1 with netmail in net/, its outbound in outbound/ and the
// nodes 2:450/10 and 2:450/20 listed.
struct TryNode : testing::Test {
  TempDir dir;
  // Held in memory only. A change to it reaches kelcheck once writeNode has put it on disk.
  MainConfig config = defaultMainConfig();

  // Lays down what all these tests share, the domain and the node index. The configuration and the
  // script list are left to writeNode, because the tests alter them first.
  TryNode() {
    setFieldText(config.mainAddress, "2:450/1");
    setFieldText(config.scanFiles, "net/*.msg");
    writeDomains(dir, {defaultDomain("outbound")});
    writeNodeIndex(dir, {{2, 450, 1, 0}, {2, 450, 10, 0}, {2, 450, 20, 0}});
    dir.write("net/lastread", "");
  }

  // Call this after the last change to config, and before the treeOf snapshot, since it writes
  // files. It lists the scripts by name only: the test writes their contents itself, or leaves a
  // listed name without a file to see what happens then.
  void writeNode(const std::vector<std::string>& scripts) {
    writeConfig(dir, config);
    writeScripts(dir, scripts);
  }

  // From Ann at 2:450/10 to Bob at 2:450/20.
  static std::string netmail(const std::string& subject, int serial) {
    MessageFixture m;
    m.from("Ann", 450, 10).to("Bob", 450, 20).subject(subject.c_str()).attribute(0x0001);
    // INTL names the destination first and the origin second. The serial follows seven zeros, so 1
    // gives the eight digits 00000001; keep it to one digit. Two messages made with the same
    // serial carry the same MSGID, and the later one then counts as a dupe whatever its subject.
    m.kludge("INTL 2:450/20 2:450/10").kludge("MSGID: 2:450/10 0000000" + std::to_string(serial));
    m.line("Hello");
    return m.bytes();
  }
};

// The "would log" lines of a trace, as logLines shows a log: "# KLVN 1.msg Erased".
std::vector<std::string> wouldLogLines(const std::string& trace) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  // message outlives the loop's single step: it holds the latest heading, which applies to the
  // "would log" lines below it until the next heading.
  std::string line, message;
  while (std::getline(in, line)) {
    // A message's heading, such as "net/1.msg", is neither indented nor contains a colon. Script
    // lines have the colon of "all.scr:1:", and the analysis and the actions start with a space.
    // The "Loading" lines pass this check as well, but a message's own heading replaces them
    // before its actions come.
    if (!line.empty() && line[0] != ' ' && line.find(':') == std::string::npos) message = line;
    size_t at = line.find("would log ");
    if (at == std::string::npos) continue;
    // "would log " is 10 characters long, so what is left starts with the log's mark, as in "#
    // Erased".
    std::string logged = line.substr(at + 10);
    // The message name goes between the mark and the text, whose leading space is kept: "# Erased"
    // under net/2.msg becomes "# KLVN net/2.msg Erased".
    lines.push_back(logged.substr(0, 1) + " KLVN " + message + logged.substr(1));
  }
  return lines;
}
}  // namespace

// Tries one node first and then runs the tracker on it for real, so the trace is checked twice:
// against the text written here and against the log of the real run. The first message goes
// through the script down to QUIT, the second jumps to the DELETE at its end.
TEST_F(TryNode, EveryKindOfActionIsDescribedAndNothingChanges) {
  // With 0 the script goes on after MOVE, so INBODY and QUIT are still reached. With 1 or 2 the
  // script would end at INBODY.
  config.afterDeleteMove = 0;
  setFieldText(config.pktOutbound, "pkt");
  setFieldText(config.outbound, "files/");
  writeNode({"all.scr"});
  // NOBREAK has to come first, because DUPE is false for the first message and would end the
  // script in break mode. MOVE stands near the end because the commands before it need the message
  // file; INBODY after it shows what a command gets once the file is gone.
  dir.write("all.scr",
            "NOBREAK\n"
            "DUPE\n"
            "JE dupe\n"
            "SETHLD\n"
            "CLEARHLD\n"
            "SETSUBJ files/a.zip\n"
            "SETFROMNAME Carl\n"
            "SETTONAME Dora\n"
            "INSUBJ a.zip\n"
            "STRIPPATH\n"
            "COPY copies\n"
            "SEMAPHORE flags/poll.now\n"
            "EXEC touch ran\n"
            "WRITETOFILE reply.tpl report.txt\n"
            "APPENDTOFILE reply.tpl report.txt\n"
            "BOUNCE reply.tpl\n"
            "FORWARD 2:450/20 reply.tpl\n"
            "MAKEMSG \"Kelvane\" 2:450/1 \"Bob\" 2:450/20 \"Note\" reply.tpl\n"
            "PACK\n"
            "PACKPKT\n"
            "ATTACH\n"
            "FREQ\n"
            "BUSYSYSTEMSET 2:450/20\n"
            "BUSYSYSTEMUNSET 2:450/20\n"
            "BUSYSYSTEMFLAGS\n"
            "PACK C\n"
            "NOBUSYSYSTEMFLAGS\n"
            "MAKEPKT \"Kelvane\" 2:450/1 \"Bob\" 2:450/20 \"Note\" NETMAIL reply.tpl 2:450/20\n"
            "WRITETOJAMECHO jam/area \"Kelvane\" 2:450/1 \"All\" reply.tpl \"Report\"\n"
            "DELETEATTACH\n"
            "MOVE moved\n"
            "INBODY Hello\n"
            "QUIT\n"
            ":dupe\n"
            "DELETE\n");
  dir.write("reply.tpl", "Hello ~F\r");
  dir.write("net/1.msg", netmail("a.zip", 1));
  // The same serial as in 1.msg makes this one a dupe. The try has to remember the first message's
  // MSGID to see it, yet may not write it to disk.
  dir.write("net/2.msg", netmail("again", 1));
  dir.write("a.zip", "PK");
  // The placeholder files make the directories exist, so that the script's actions have somewhere
  // to write in the real run.
  for (const char* directory : {"copies", "moved", "flags", "pkt", "jam", "files", "outbound"})
    dir.write(std::string(directory) + "/.keep", "");
  dir.write("kelvane.bsy", "");  // a try neither tests nor takes the flag
  // Taken after the last write of the setup and before the run; a file written in between would
  // look like a change made by the try.
  std::map<std::string, std::string> before = treeOf(dir);

  RunResult run = runTry(dir, {"net/1.msg", "net/2.msg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(treeOf(dir), before);
  // The packet's name is eight hex digits that the test can't know beforehand, so a fixed word
  // takes their place before the comparison.
  std::string trace =
      std::regex_replace(run.console, std::regex("pkt/[0-9a-f]{8}\\.pkt"), "pkt/SERIAL.pkt");
  // Outbound names are the net and the node in four hex digits each: 450 is 01c2 and 20 is 0014,
  // hence 01c20014. BOUNCE, FORWARD and MAKEMSG get the numbers 3, 4 and 5 after the two messages
  // in net/, although none of them is written, so the try has to count the messages it would have
  // made.
  EXPECT_EQ(trace,
            kLoading +
                "\n"
                "net/1.msg\n"
                "  from Ann at 2:450/10 (INTL), listed\n"
                "  to Bob at 2:450/20 (INTL), listed\n"
                "  subject \"a.zip\", attributes PVT\n"
                "  FLAGS none, MSGID 2:450/10, Via no\n"
                "  dupe no, loop no, UUE no (0 lines), empty no\n"
                "all.scr:1: NOBREAK -> break mode off\n"
                "all.scr:2: DUPE -> false\n"
                "all.scr:3: JE dupe -> no jump\n"
                "all.scr:4: SETHLD\n"
                "    would rewrite the header of net/1.msg\n"
                "    would log # Seting HLD Flag\n"
                "all.scr:5: CLEARHLD\n"
                "    would rewrite the header of net/1.msg\n"
                "    would log # Cleaning HLD Flag\n"
                "all.scr:6: SETSUBJ files/a.zip\n"
                "    would rewrite the header of net/1.msg\n"
                "    would log # Seting Subject : files/a.zip\n"
                "all.scr:7: SETFROMNAME Carl\n"
                "    would rewrite the header of net/1.msg\n"
                "    would log # Seting From Name : Carl\n"
                "all.scr:8: SETTONAME Dora\n"
                "    would rewrite the header of net/1.msg\n"
                "    would log # Seting TO Name : Dora\n"
                "all.scr:9: INSUBJ a.zip -> true\n"
                "all.scr:10: STRIPPATH\n"
                "    would rewrite the header of net/1.msg\n"
                "all.scr:11: COPY copies\n"
                "    would write copies/1.msg\n"
                "    would log # Copied to copies/1.msg\n"
                "all.scr:12: SEMAPHORE flags/poll.now\n"
                "    would create flags/poll.now empty\n"
                "    would log & Creating Semaphore flags/poll.now\n"
                "all.scr:13: EXEC touch ran\n"
                "    would run: touch ran\n"
                "    would log @ Executed 'touch ran'\n"
                "all.scr:14: WRITETOFILE reply.tpl report.txt\n"
                "    would log % Writing template reply.tpl to file report.txt\n"
                "    would write report.txt\n"
                "all.scr:15: APPENDTOFILE reply.tpl report.txt\n"
                "    would log % Appending template reply.tpl to file report.txt\n"
                "    would append to report.txt\n"
                "all.scr:16: BOUNCE reply.tpl\n"
                "    would write net/3.msg\n"
                "    would log # Bounced to 2:450/10\n"
                "all.scr:17: FORWARD 2:450/20 reply.tpl\n"
                "    would write net/4.msg\n"
                "    would log # Forwarded to 2:450/20\n"
                "all.scr:18: MAKEMSG \"Kelvane\" 2:450/1 \"Bob\" 2:450/20 \"Note\" reply.tpl\n"
                "    would write net/5.msg\n"
                "    would log # Created Message\n"
                "all.scr:19: PACK\n"
                "    would append to outbound/01c20014.out (new packet)\n"
                "    would rewrite the header of net/1.msg\n"
                "    would log + Message From 2:450/10 to 2:450/20 Packed to 2:450/20\n"
                "all.scr:20: PACKPKT\n"
                "    would append ^outbound/01c20014.pkt to outbound/01c20014.flo\n"
                "    would append to outbound/01c20014.pkt (new packet)\n"
                "    would rewrite the header of net/1.msg\n"
                "    would log + Message From 2:450/10 to 2:450/20 Packed to 2:450/20\n"
                "all.scr:21: ATTACH\n"
                "    would append to outbound/01c20014.flo\n"
                "    would log + Attached a.zip To 2:450/20\n"
                "all.scr:22: FREQ\n"
                "    would append to outbound/01c20014.req\n"
                "    would log + Requested a.zip From 2:450/20\n"
                "all.scr:23: BUSYSYSTEMSET 2:450/20\n"
                "    would create outbound/01c20014.bsy\n"
                "    would log + Created Busy Flag for 2:450/20\n"
                "all.scr:24: BUSYSYSTEMUNSET 2:450/20\n"
                "    would log + Killed Busy Flags for 2:450/20\n"
                "all.scr:25: BUSYSYSTEMFLAGS -> busy-flag mode on\n"
                "all.scr:26: PACK C\n"
                "    would append to outbound/01c20014.cut (new packet)\n"
                "    would rewrite the header of net/1.msg\n"
                "    would log + Message From 2:450/10 to 2:450/20 Packed to 2:450/20\n"
                "all.scr:27: NOBUSYSYSTEMFLAGS -> busy-flag mode off\n"
                "all.scr:28: MAKEPKT \"Kelvane\" 2:450/1 \"Bob\" 2:450/20 \"Note\" NETMAIL"
                " reply.tpl 2:450/20\n"
                "    would write pkt/SERIAL.pkt (new packet)\n"
                "    would log % Created PKT\n"
                "all.scr:29: WRITETOJAMECHO jam/area \"Kelvane\" 2:450/1 \"All\" reply.tpl"
                " \"Report\"\n"
                "    would create the JAM base jam/area\n"
                "    would append a message to jam/area.jhr, .jdt and .jdx\n"
                "    would log % Posted message to JAM\n"
                "all.scr:30: DELETEATTACH\n"
                "    would delete a.zip\n"
                "    would log # Erased a.zip\n"
                "all.scr:31: MOVE moved\n"
                "    would write moved/1.msg\n"
                "    would log # Moved to moved/1.msg\n"
                "    would delete net/1.msg\n"
                "all.scr:32: INBODY Hello -> no answer, the result stays true\n"
                "    would log ! Message file does not exist\n"
                "all.scr:33: QUIT -> the script ends\n"
                "\n"
                "net/2.msg\n"
                "  from Ann at 2:450/10 (INTL), listed\n"
                "  to Bob at 2:450/20 (INTL), listed\n"
                "  subject \"again\", attributes PVT\n"
                "  FLAGS none, MSGID 2:450/10, Via no\n"
                "  dupe yes, loop no, UUE no (0 lines), empty no\n"
                "all.scr:1: NOBREAK -> break mode off\n"
                "all.scr:2: DUPE -> true\n"
                "all.scr:3: JE dupe -> jumps to :dupe (line 34)\n"
                "all.scr:35: DELETE\n"
                "    would delete net/2.msg\n"
                "    would log # Erased\n");

  // The real run logs what the try said it would.
  std::remove(dir.file("kelvane.bsy").c_str());
  ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
  // Compares text and order. The messages 3 to 5 that the run itself creates must not go through
  // the script as well, or their log lines would come on top.
  EXPECT_EQ(logLines(dir), wouldLogLines(run.console));
  // These three show that the real run did act, and did not merely log: EXEC ran its command, MOVE
  // left its copy and DELETE removed the dupe.
  EXPECT_TRUE(dir.exists("ran"));
  EXPECT_TRUE(dir.exists("moved/1.msg"));
  EXPECT_FALSE(dir.exists("net/2.msg"));
}

TEST_F(TryNode, JumpsBreakModePrefixesAndLineNumbers) {
  // Two scripts, so that the end of the first by break mode can be seen to end that script alone:
  // long.scr is still run.
  writeNode({"flow.scr", "long.scr"});
  // Break mode is on at the start, and "-" turns the false of SUBJ into true, so the second line
  // doesn't end the script. FROMNAME's false then decides both jumps: JE stays, JNE goes. "&"
  // joins TONAME's true with that earlier false and gives false, which takes effect at the first
  // command after BREAK.
  dir.write("flow.scr",
            "TONAME Bob\n"
            "-SUBJ nothing\n"
            "NOBREAK\n"
            "FROMNAME Nobody\n"
            "JE never\n"
            "JNE later\n"
            ":never\n"
            "OUTLOG never\n"
            ":later\n"
            "&TONAME Bob\n"
            "BREAK\n"
            "OUTLOG stopped\n");
  // The rest of a line too long for one read comes as a line of its own.
  dir.write("long.scr", "OUTLOG ok\r\nOUTLOG " + std::string(260, 'x') + "\n");
  dir.write("net/1.msg", netmail("Report", 1));
  std::map<std::string, std::string> before = treeOf(dir);

  RunResult run = runTry(dir, {"net/1.msg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(treeOf(dir), before);
  std::string trace = run.console.substr(run.console.find("flow.scr:1:"));
  // A read takes 254 characters. "OUTLOG " and 260 x make 267, so the first piece keeps 7 + 247
  // and 13 x are left over. These are taken as a command of their own, still numbered 2, and end
  // the script as unknown.
  EXPECT_EQ(trace,
            "flow.scr:1: TONAME Bob -> true\n"
            "flow.scr:2: -SUBJ nothing -> false, after the prefixes true\n"
            "flow.scr:3: NOBREAK -> break mode off\n"
            "flow.scr:4: FROMNAME Nobody -> false\n"
            "flow.scr:5: JE never -> no jump\n"
            "flow.scr:6: JNE later -> jumps to :later (line 9)\n"
            "flow.scr:10: &TONAME Bob -> true, after the prefixes false\n"
            "flow.scr:11: BREAK -> break mode on\n"
            "flow.scr:12: OUTLOG stopped -> skipped, false in break mode: the script ends\n"
            "long.scr:1: OUTLOG ok\n"
            "    would log - ok\n"
            "long.scr:2: OUTLOG " +
                std::string(247, 'x') +
                "\n"
                "    would log - " +
                std::string(247, 'x') +
                "\n"
                "long.scr:2: " +
                std::string(13, 'x') +
                " -> unknown command, the script ends\n"
                "    would log ! Unknown command '" +
                std::string(13, 'x') + "' in script long.scr\n");

  // --script runs the one script instead of the list.
  run = runTry(dir, {"--script", "long.scr", "net/1.msg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console.find("flow.scr"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("long.scr:1: OUTLOG ok\n"), std::string::npos) << run.console;
}

// A label in the rest of a split line, and the line end of a line of
// exactly 254 characters: each keeps the number of its physical line.
TEST_F(TryNode, JumpsIntoSplitAndCutLinesKeepTheirLineNumbers) {
  writeNode({"split.scr"});
  dir.write("split.scr", std::string("NOBREAK\0 cut at its NUL\n", 24) +
                             "JMP end\n"
                             ";" +
                             std::string(253, 'x') +
                             ":back\n"
                             "OUTLOG back\n"
                             "QUIT\n"
                             "OUTLOG " +
                             std::string(247, 'a') +
                             "\n"
                             ":end\n"
                             "GOTO back\n");
  dir.write("net/1.msg", netmail("Report", 1));
  RunResult run = runTry(dir, {"net/1.msg"});
  EXPECT_EQ(run.status, 0);
  // The order run is 1, 2, 8, 4, 5. The jump back doesn't loop, because QUIT comes before GOTO is
  // reached again.
  EXPECT_EQ(run.console.substr(run.console.find("split.scr:1:")),
            "split.scr:1: NOBREAK -> break mode off\n"
            "split.scr:2: JMP end -> jumps to :end (line 7)\n"
            "split.scr:8: GOTO back -> jumps to :back (line 3)\n"
            "split.scr:4: OUTLOG back\n"
            "    would log - back\n"
            "split.scr:5: QUIT -> the script ends\n");
}

TEST_F(TryNode, AMessageMovedHalfWayIsClosedForTheRestAsAfterDeleteMoveSays) {
  dir.write("first.scr", "SETSUBJ moved away\nMOVE moved\nSETHLD\nINBODY Hello\n");
  // SUBJ looks for the subject that first.scr has set, so a true here shows that the change
  // carries over to the next script even after the file was moved.
  dir.write("second.scr", "SUBJ moved away\nOUTLOG second\n");
  dir.write("moved/.keep", "");
  dir.write("net/1.msg", netmail("Report", 1));
  const std::string moved =
      "first.scr:1: SETSUBJ moved away\n"
      "    would rewrite the header of net/1.msg\n"
      "    would log # Seting Subject : moved away\n"
      "first.scr:2: MOVE moved\n"
      "    would write moved/1.msg\n"
      "    would log # Moved to moved/1.msg\n"
      "    would delete net/1.msg\n";
  struct Case {
    uint16_t afterDeleteMove;
    std::string rest;
  };
  // With 0 nothing is closed: commands that need the file log an error, the others go on. With 1
  // the message is closed, but each later script is still started and ends at its first command.
  // With 2 the later scripts are not started at all.
  const Case cases[] = {
      {0,
       "first.scr:3: SETHLD\n"
       "    would log ! Message file does not exist\n"
       "first.scr:4: INBODY Hello -> no answer, the result stays true\n"
       "    would log ! Message file does not exist\n"
       "second.scr:1: SUBJ moved away -> true\n"
       "second.scr:2: OUTLOG second\n"
       "    would log - second\n"},
      {1,
       "first.scr:3: SETHLD -> skipped, the message is closed: the script ends\n"
       "second.scr:1: SUBJ moved away -> skipped, the message is closed: the script ends\n"},
      {2,
       "first.scr:3: SETHLD -> skipped, the message is closed: the script ends\n"
       "second.scr: not run, the message is closed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.afterDeleteMove);
    config.afterDeleteMove = c.afterDeleteMove;
    writeNode({"first.scr", "second.scr"});
    // Taken anew in each round and after writeNode, which has just rewritten the configuration and
    // the script list.
    std::map<std::string, std::string> before = treeOf(dir);
    RunResult run = runTry(dir, {"net/1.msg"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(treeOf(dir), before);
    EXPECT_EQ(run.console.substr(run.console.find("first.scr:1:")), moved + c.rest);
  }
}

TEST_F(TryNode, WhatCannotBeOpenedGivesStatusOneAndTheRestIsStillTraced) {
  writeNode({"a.scr"});
  dir.write("net/1.msg", netmail("Report", 1));
  // The serial differs from that of 1.msg so that this isn't a dupe; both messages can then share
  // one expected analysis.
  dir.write("net/2.msg", netmail("Report", 2));
  std::map<std::string, std::string> before = treeOf(dir);
  // The unreadable message stands between two good ones, which shows that the try goes on after
  // it. The missing script is met once for each message that opens.
  RunResult run = runTry(dir, {"--script", "missing.scr", "net/1.msg", "net/9.msg", "net/2.msg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(treeOf(dir), before);
  const std::string analysis =
      "  from Ann at 2:450/10 (INTL), listed\n"
      "  to Bob at 2:450/20 (INTL), listed\n"
      "  subject \"Report\", attributes PVT\n"
      "  FLAGS none, MSGID 2:450/10, Via no\n"
      "  dupe no, loop no, UUE no (0 lines), empty no\n";
  // Status 5 is what the real tracker would end with. The try only reports it, carries on with the
  // next message and ends with 1 itself.
  const std::string missing =
      "missing.scr: can't be opened: the tracker would end, status 5\n"
      "    would log ! Can't open script missing.scr\n";
  EXPECT_EQ(run.console, kLoading + "\nnet/1.msg\n" + analysis + missing +
                             "\nnet/9.msg\n"
                             "  can't be opened\n"
                             "  would log ! Can't open this message\n"
                             "\nnet/2.msg\n" +
                             analysis + missing);

  run = runTry(dir, {});
  EXPECT_EQ(run.status, 2);
  // The whole console is compared, so without a message not even the loading may begin.
  EXPECT_EQ(run.console, "Usage: kelcheck --try [--script NAME] MESSAGE...\n");
}

TEST_F(TryNode, LoadingFailsWithTheTrackersTextAndStatus) {
  writeNode({"a.scr"});
  dir.write("net/1.msg", netmail("Report", 1));
  struct Case {
    const char* removed;
    int status;
    std::string console;
  };
  // The order matters, because a file removed in one round stays away in the next. The
  // configuration is read before the "Loading" lines appear, so its absence hides that of
  // kelvane.dmn; the other way round the second case would not get its own text.
  const Case cases[] = {
      {"kelvane.dmn", 6, kLoading + "would log ! Can't open kelvane.dmn, run setup utility.\n"},
      {"kelvane.cfg", 1, "Fatal : Can't open kelvane.cfg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    std::remove(dir.file(c.removed).c_str());
    std::map<std::string, std::string> before = treeOf(dir);
    RunResult run = runTry(dir, {"net/1.msg"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(treeOf(dir), before);
  }
}

TEST_F(TryNode, ALogFileThatWouldNotOpenEndsTheTryAsItWouldEndTheRun) {
  setFieldText(config.logFile, "nowhere/kelvane.log");
  // The listed script has no file, which gives the try something to log straight after the
  // analysis, and that is where the log file is found not to open.
  writeNode({"missing.scr"});
  dir.write("net/1.msg", netmail("Report", 1));
  std::map<std::string, std::string> before = treeOf(dir);
  // The message is given twice to show that the try ends at the first. The text compared below
  // runs from the first "dupe" line to the end of the console, so a second heading would make it
  // fail.
  RunResult run = runTry(dir, {"net/1.msg", "net/1.msg"});
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.console.substr(run.console.find("  dupe")),
            "  dupe no, loop no, UUE no (0 lines), empty no\n"
            "Fatal : Can't Open/Create Log File nowhere/kelvane.log\n");
  EXPECT_EQ(treeOf(dir), before);
}

TEST(TrySampleNode, TheTraceIsTheOneDocumentedAndNothingChanges) {
  TempDir dir;
  // Works on a copy, so the sample itself stays untouched when the test fails.
  fs::copy(EXAMPLES_DIR "/node", dir.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::map<std::string, std::string> before = treeOf(dir);
  RunResult run = runTry(dir, {"netmail/1.msg", "netmail/2.msg", "netmail/3.msg", "netmail/4.msg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(treeOf(dir), before);

  // If the document can't be opened the loop reads nothing, and the comparison with the empty text
  // fails.
  std::ifstream docs(EXAMPLES_DIR "/../docs/scripts.md");
  std::string line, documented;
  bool inBlock = false;
  while (std::getline(docs, line)) {
    // The line has to match the arguments given above to the letter. When the trace's wording, the
    // sample node or these names change, the block in the document has to change with them.
    if (line == "$ kelcheck --try netmail/1.msg netmail/2.msg netmail/3.msg netmail/4.msg") {
      inBlock = true;
    } else if (inBlock && line == "```") {
      break;
    } else if (inBlock) {
      // getline drops the line end, so it is put back to match the console.
      documented += line + "\n";
    }
  }
  EXPECT_EQ(run.console, documented);
}

TEST_F(TryNode, TheAnalysisSaysWhereEachPartOfAnAddressCameFrom) {
  // Without scripts the trace consists of the analysis alone, at the price of the extra line about
  // kelvane.msk while loading.
  writeNode({});
  MessageFixture full;
  full.from("Ann", 450, 10).to("Bob", 450, 20).subject("uue");
  // There is no INTL, so the zone 2 has to come from MSGID and the points 3 and 5 from FMPT and
  // TOPT. MSGID carries a point too, but the trace names FMPT as the source.
  full.kludge("MSGID: 2:450/10.3 00000001").kludge("FMPT 3").kludge("TOPT 5");
  full.kludge("FLAGS DIR IMM XYZ");
  // A full uuencoded line: "M" stands for 45 bytes, and these take 60 characters. Six of them give
  // the "UUE yes (6 lines)" expected below.
  for (int i = 0; i < 6; ++i) full.line("M" + std::string(60, '!'));
  // 2:450/30 appears twice with another node in between, which is what makes the loop. One of the
  // two carries a time and the other doesn't.
  full.kludge("Via 2:450/30 @20260101.000000 T").kludge("Via 2:450/40").kludge("Via 2:450/30");
  dir.write("net/1.msg", full.bytes());
  MessageFixture bare;
  // With neither INTL nor MSGID the zone falls back to 0, so 0:450/10 isn't found in an index that
  // lists 2:450/10. The text has a kludge but no line of its own, and still counts as empty.
  bare.from("Ann", 450, 10).to("Bob", 450, 20).subject("").kludge("PID: x");
  dir.write("net/2.msg", bare.bytes());

  RunResult run = runTry(dir, {"net/1.msg", "net/2.msg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console,
            "Loading KELVANE.NDX...\n"
            "Loading KELVANE.MSK...\n"
            "would log ^ File kelvane.msk is empty or corrupt, scaning without any user script.\n"
            "Loading KELVANE.DMN...\n"
            "\n"
            "net/1.msg\n"
            "  from Ann at 2:450/10.3\n"
            "    (zone from MSGID, net/node from header, point from FMPT), listed\n"
            "  to Bob at 2:450/20.5\n"
            "    (zone as from, net/node from header, point from TOPT), listed\n"
            "  subject \"uue\", attributes none\n"
            "  FLAGS DIR IMM, MSGID 2:450/10.3, Via yes\n"
            "  dupe no, loop yes, UUE yes (6 lines), empty no\n"
            "  would log ^ Unknown flag XYZ\n"
            "  would log ^ No INTL Kludge\n"
            "\n"
            "net/2.msg\n"
            "  from Ann at 0:450/10 (zone 0 without MSGID, net/node from header), not listed\n"
            "  to Bob at 0:450/20 (zone as from, net/node from header), not listed\n"
            "  subject \"\", attributes none\n"
            "  FLAGS none, MSGID none, Via no\n"
            "  dupe no, loop no, UUE no (0 lines), empty yes\n"
            "  would log ^ No MSGID Kludge\n"
            "  would log ^ Unlisted From Address\n"
            "  would log ^ No INTL Kludge\n"
            "  would log ^ Unlisted To Address\n");
}
