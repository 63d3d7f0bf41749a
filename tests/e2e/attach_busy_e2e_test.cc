// ATTACH, FREQ and the busy-flag commands run from scripts: their fields,
// defaults and flavour words.
#include <chrono>
#include <thread>

#include "tests/e2e/outbound_node.h"

namespace {
struct AttachNode : OutboundNode {
  // This directory is put before attached names that have no path: a.zip is listed as
  // /fido/out/a.zip, while /tmp/b.zip stays as it is.
  AttachNode() { setFieldText(config.outbound, "/fido/out/"); }

  // Writes 1.msg anew on each call, so a test can go through several messages. The default subject
  // names one file without and one with a path; the FLAGS line is left out when flags is empty.
  void writeMessage(uint16_t attribute, const std::string& flags,
                    const std::string& subject = "a.zip /tmp/b.zip") {
    MessageFixture m = netmail(attribute);
    m.subject(subject.c_str());
    if (!flags.empty()) m.kludge("FLAGS " + flags);
    dir.write("1.msg", m.bytes());
  }
};

// kelvane killed after a while instead of hanging a test that waits on a flag.
RunResult runWithTimeout(const TempDir& dir) {
  // KILL cannot be caught, so a run stuck on a flag ends after 20 seconds, and with a status other
  // than 0, which fails the test.
  return runProgram("/usr/bin/timeout", dir, {"-s", "KILL", "20", KELVANE_BIN, "/Q"});
}
}  // namespace

TEST_F(AttachNode, FlavourDestinationAndKillModeWords) {
  struct Case {
    uint16_t attribute;
    std::string flags;
    std::string line;
    // The name is net and node as four hex digits each: 450/20 gives 01c20014 and 234/5 gives
    // 00ea0005. Zone 1 has its own directory, outbound.001.
    std::string flowFile;
    std::string lines;
    std::string destination;
  };
  // In a flow file ^ asks the mailer to delete the file once it is sent and # to cut it to zero
  // length; without a mark the file is left alone.
  const std::string plain = "/fido/out/a.zip\n/tmp/b.zip\n";
  const std::string kill = "^/fido/out/a.zip\n^/tmp/b.zip\n";
  const std::string truncate = "#/fido/out/a.zip\n#/tmp/b.zip\n";
  // Words on the command line go before what the message says. Normal gives .flo although 0x0003
  // alone gives .clo, and X, which names no kill mode, still sets the KFS flag aside and gives
  // plain lines. With both KFS and TFS in the message, KFS wins.
  const Case cases[] = {
      {0x0101, "KFS", "ATTACH", "outbound/01c20014.flo", kill, "2:450/20"},
      {0x0101, "KFS", "ATTACH F 2:450/20 X", "outbound/01c20014.flo", plain, "2:450/20"},
      {0x0101, "TFS", "ATTACH", "outbound/01c20014.flo", truncate, "2:450/20"},
      {0x0101, "KFS TFS", "ATTACH", "outbound/01c20014.flo", kill, "2:450/20"},
      {0x0003, "", "ATTACH", "outbound/01c20014.clo", plain, "2:450/20"},
      {0x0001, "IMM", "ATTACH", "outbound/01c20014.ilo", plain, "2:450/20"},
      {0x0001, "", "ATTACH c 2:450/20 truncate", "outbound/01c20014.clo", truncate, "2:450/20"},
      {0x0003, "", "ATTACH Normal 1:234/5 Kill", "outbound.001/00ea0005.flo", kill, "1:234/5"},
      {0x0001, "", "ATTACH Hold 1:234/5", "outbound.001/00ea0005.hlo", plain, "1:234/5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.flags);
    writeMessage(c.attribute, c.flags);
    ASSERT_EQ(run(c.line + "\n").status, 0);
    EXPECT_EQ(dir.read(c.flowFile), c.lines);
    EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                                 "+ KLVN 1.msg Attached a.zip To " + c.destination,
                                 "+ KLVN 1.msg Attached /tmp/b.zip To " + c.destination,
                             }));
    // Several cases share a flow file, and the log is compared as a whole, so leftovers of one
    // case would spoil the next.
    std::filesystem::remove_all(dir.file("outbound"));
    std::filesystem::remove_all(dir.file("outbound.001"));
    std::remove(dir.file("kelvane.log").c_str());
  }
}

TEST_F(AttachNode, FreqRequestsEachSubjectWord) {
  // The two spaces between the words must not lead to a request with an empty name.
  writeMessage(0x0001, "", "files.lst  update");
  // The first FREQ names no node and so asks the destination of the message, 2:450/20.
  ASSERT_EQ(run("FREQ\nFREQ 1:234/5\n").status, 0);
  EXPECT_EQ(dir.read("outbound/01c20014.req"), "files.lst\nupdate\n");
  EXPECT_EQ(dir.read("outbound.001/00ea0005.req"), "files.lst\nupdate\n");
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "+ KLVN 1.msg Requested files.lst From 2:450/20",
                               "+ KLVN 1.msg Requested update From 2:450/20",
                               "+ KLVN 1.msg Requested files.lst From 1:234/5",
                               "+ KLVN 1.msg Requested update From 1:234/5",
                           }));

  std::remove(dir.file("kelvane.log").c_str());
  // An empty subject requests nothing: the .req file stays as the earlier run left it, and no log
  // is written at all.
  writeMessage(0x0001, "", "");
  ASSERT_EQ(run("FREQ\n").status, 0);
  EXPECT_EQ(dir.read("outbound/01c20014.req"), "files.lst\nupdate\n");
  EXPECT_FALSE(dir.exists("kelvane.log"));
}

TEST_F(AttachNode, BusyFlagsSetAndKilledAtOnce) {
  writeMessage(0x0001, "");
  // This flag does not stop BUSYSYSTEMSET from creating the .bsy beside it, and BUSYSYSTEMUNSET
  // then removes both.
  dir.write("outbound.001/00ea0005.csy", "");
  dir.write("outbound.001/00ea0006.bsy", "4242\n");  // the mailer's: never made over
  // A plain file stands where the directory for the points of 1:234/7 would be, so the flag of
  // point 1 has nowhere to go.
  dir.write("outbound.001/00ea0007.pnt", "");        // a flag that cannot be made
  ASSERT_EQ(run("BUSYSYSTEMSET 2:450/20\nBUSYSYSTEMSET 1:234/5\nBUSYSYSTEMUNSET 1:234/5\n"
                "BUSYSYSTEMSET\nBUSYSYSTEMSET 1:234/6\nBUSYSYSTEMSET 1:234/7.1\n")
                .status,
            0);
  EXPECT_EQ(dir.read("outbound.001/00ea0006.bsy"), "4242\n");
  EXPECT_TRUE(dir.exists("outbound/01c20014.bsy"));
  EXPECT_FALSE(dir.exists("outbound.001/00ea0005.bsy"));
  EXPECT_FALSE(dir.exists("outbound.001/00ea0005.csy"));
  EXPECT_TRUE(dir.exists("outbound.000/00000000.bsy"));  // no address: 0:0/0
  EXPECT_EQ(logLines(dir),
            (std::vector<std::string>{
                "+ KLVN 1.msg Created Busy Flag for 2:450/20",
                "+ KLVN 1.msg Created Busy Flag for 1:234/5",
                "+ KLVN 1.msg Killed Busy Flags for 1:234/5",
                "+ KLVN 1.msg Created Busy Flag for ",
                "+ KLVN 1.msg Busy Flag for 1:234/6 exists already, left as it is",
                "! KLVN 1.msg Can't create " + dir.file("outbound.001/00ea0007.pnt/00000001.bsy"),
            }));
}

TEST_F(AttachNode, BusyFlagModeLastsForOneScriptRun) {
  writeMessage(0x0001, "");
  // The flag is set only after PACK, so this script does not wait for its own flag.
  dir.write("first.scr", "BUSYSYSTEMFLAGS\nPACK\nBUSYSYSTEMSET 2:450/20\n");
  // Busy-flag mode here would wait for the flag the first script left.
  dir.write("second.scr", "PACK\nBUSYSYSTEMFLAGS\nNOBUSYSYSTEMFLAGS\nPACK\n");
  writeConfig(dir, config);
  writeScripts(dir, {"first.scr", "second.scr"});
  ASSERT_EQ(runWithTimeout(dir).status, 0);
  // One message from the first script and two from the second. Its first PACK shows that the mode
  // did not carry over, the other that NOBUSYSYSTEMFLAGS ends it.
  EXPECT_EQ(parsePacket(dir.read("outbound/01c20014.out")).messages.size(), 3u);
  // A flag set by command outlives the script, unlike those that busy-flag mode makes for itself.
  EXPECT_TRUE(dir.exists("outbound/01c20014.bsy"));
}

TEST_F(AttachNode, BusyFlagModeWaitsForTheNodeAndCleansUp) {
  writeMessage(0x0001, "");
  // The flag is there before the tracker starts, so the first PACK meets a busy node. The thread
  // plays the mailer and frees it after 300 ms.
  dir.write("outbound/01c20014.csy", "");
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::remove(dir.file("outbound/01c20014.csy").c_str());
  });
  writeConfig(dir, config);
  dir.write("test.scr", "BUSYSYSTEMFLAGS\nPACK\nATTACH\n");
  writeScripts(dir, {"test.scr"});
  RunResult result = runWithTimeout(dir);
  // The join comes before the assertion: a failed ASSERT returns from the test, and destroying a
  // thread not yet joined ends the whole program.
  mailer.join();
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(parsePacket(dir.read("outbound/01c20014.out")).messages.size(), 1u);
  EXPECT_EQ(dir.read("outbound/01c20014.flo"), "/fido/out/a.zip\n/tmp/b.zip\n");
  // The flag that busy-flag mode created for the node must be gone after the run.
  EXPECT_FALSE(dir.exists("outbound/01c20014.bsy"));
  EXPECT_FALSE(dir.exists("outbound/01c20014.csy"));
}
