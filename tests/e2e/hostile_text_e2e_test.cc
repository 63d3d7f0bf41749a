// What a remote sender writes into a message, and what lies under a mail
// name, against the built tracker: each attack beside the ordinary input
// that must behave as before.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/fields.h"
#include "tests/e2e/support.h"
#include "tests/message_fixture.h"
#include "tests/packet_fixture.h"

namespace {
// Ann at 2:450/10 writes to Bob at 2:450/20 through 2:450/1; "test.scr" is
// the only script, MAKEPKT writes into "pkt".
void writeNode(const TempDir& dir, const std::string& script) {
  writeMinimalNode(dir);
  MainConfig config = defaultMainConfig();
  setFieldText(config.mainAddress, "2:450/1");
  setFieldText(config.pktOutbound, dir.file("pkt") + "/");
  // Written after writeMinimalNode so that these addresses and paths are the ones in force. The
  // .keep file below makes the "pkt" directory exist before MAKEPKT needs it.
  writeConfig(dir, config);
  writeNodeIndex(dir, {{2, 450, 1, 0}, {2, 450, 10, 0}, {2, 450, 20, 0}});
  writeScripts(dir, {"test.scr"});
  dir.write("test.scr", script);
  dir.write("pkt/.keep", "");
}

// Name and subject are set directly in the header fields, so tests can pass control bytes such as
// CR, LF and SOH. The addresses and kludges stay valid, which leaves those two fields as the only
// unusual input.
MessageFixture netmail(const std::string& fromName, const std::string& subject) {
  MessageFixture m;
  m.from("", 450, 10).to("Bob", 450, 20);
  setFieldText(m.header.fromUserName, fromName);
  setFieldText(m.header.subject, subject);
  m.kludge("INTL 2:450/20 2:450/10").kludge("MSGID: 2:450/10 00000001").line("Hello");
  return m;
}

// A run that hangs ends after a minute with status 124 instead of holding
// up the suite.
RunResult runGuarded(const TempDir& dir, const std::vector<std::string>& args) {
  // timeout expects its limit first, then the program, then that program's own arguments, so the
  // caller's list has to go at the end.
  std::vector<std::string> guarded = {"60", KELVANE_BIN};
  guarded.insert(guarded.end(), args.begin(), args.end());
  return runProgram("/usr/bin/timeout", dir, guarded);
}

// The search moves on by one character after each hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// The packet's name is chosen by the tracker, so the file is found by listing the folder. A wrong
// count is reported with EXPECT because ASSERT cannot be used in a function that returns a value;
// with no file the result is an empty string.
std::string onlyFileIn(const TempDir& dir, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(folder)))
    if (entry.path().filename() != ".keep") names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 1u);
  return names.empty() ? "" : dir.read(folder + "/" + names[0]);
}
}  // namespace

// A from name holding CR and SOH once put a second INTL line into a bounce,
// and the next scan routed the bounce to the sender's choice.
TEST(HostileText, SendersFieldsInNewMailKeepToTheirLine) {
  struct Case {
    std::string fromName, subject, line;
  };
  // In the expected line each CR or LF has become a space and each SOH an "@". The name's final CR
  // therefore gives two spaces before "wrote". The subject literal is split after \x01 because the
  // F of FLAGS is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"Joe\r\x01INTL 1:1/1 2:5020/1999\r",
       "Hi\n\x01"
       "FLAGS KFS",
       "Joe @INTL 1:1/1 2:5020/1999  wrote about Hi @FLAGS KFS\r"},
      {"Ann", "Report", "Ann wrote about Report\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    // Six commands use the same template, so every kind of output is checked for the same two
    // fields: three stored messages, a text file, a packet and a JAM base.
    writeNode(dir,
              "NOBREAK\nBOUNCE t.tpl\nFORWARD 2:450/20 t.tpl\n"
              "MAKEMSG \"Robot\" 2:450/1 \"Sysop\" 2:450/20 \"Note\" t.tpl\n"
              "WRITETOFILE t.tpl out.txt\n"
              "MAKEPKT \"Robot\" 2:450/1 \"Bob\" 2:450/20 \"Note\" netmail t.tpl 2:450/20\n"
              "WRITETOJAMECHO jam/local \"Robot\" 2:450/1 \"All\" t.tpl \"Note\"\n");
    dir.write("t.tpl", "~F wrote about ~S\r");
    dir.write("jam/.keep", "");
    dir.write("1.msg", netmail(c.fromName, c.subject).bytes());
    ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);

    for (const char* made : {"2.msg", "3.msg", "4.msg"}) {
      SCOPED_TRACE(made);
      // The fixed header is skipped so that only the message text is searched.
      std::string text = dir.read(made).substr(sizeof(StoredMessageHeader));
      EXPECT_EQ(count(text, "\x01INTL"), 1u);  // its own
      // The leading CR ties the match to the start of a line, and the CR that ends c.line ties it
      // to the end. The sender's fields thus stay within one line.
      EXPECT_NE(text.find("\r" + c.line), std::string::npos) << text;
    }
    EXPECT_EQ(dir.read("out.txt"), c.line);
    ParsedPacket packet = parsePacket(onlyFileIn(dir, "pkt"));
    ASSERT_EQ(packet.messages.size(), 1u);
    EXPECT_EQ(count(packet.messages[0].text, "\x01INTL"), 1u);
    EXPECT_NE(packet.messages[0].text.find("\r" + c.line), std::string::npos);
    std::string jamText = dir.read("jam/local.jdt");
    EXPECT_EQ(jamText.substr(0, c.line.size()), c.line);
    // No SOH at all may appear here: JAM keeps kludges in the message header, so the .jdt file
    // holds plain text only.
    EXPECT_EQ(count(jamText, "\x01"), 0u);
  }
}

// Line ends and escape sequences from a message, a packet or a file name
// once forged log lines and drove the operator's terminal.
TEST(HostileText, ControlBytesFromOutsideShowAsQuestionMarksInLogAndConsole) {
  // The progress display returns to the line start, blanks 79 columns, returns again and then
  // writes its label. These control bytes are the tracker's own and must stay as they are.
  const std::string progress = "\r" + std::string(79, ' ') + "\rScaning : ";
  struct Case {
    std::string messageName, intlOrigin, flags;
    std::vector<std::string> log;
    std::string console;
  };
  // The three cases bring control bytes in through the file name, through the INTL origin and a
  // flag, and through a tab alone. ESC, BEL, DEL, SOH and LF turn into "?", but a tab is kept. A
  // tab does not separate flags either, so "DIR\tIMM" is logged as one unknown word.
  const Case cases[] = {
      {"1\n! 19 Dec 16:00:00 KLVN 1.msg Forged\x1b[2J.msg",
       "2:450/10",
       "DIR",
       {"# KLVN 1?! 19 Dec 16:00:00 KLVN 1.msg Forged?[2J.msg Bounced to 2:450/10"},
       progress + "1?! 19 Dec 16:00:00 KLVN 1.msg Forged?[2J.msg\nNetmail : Bounced to 2:450/10\n"},
      {"1.msg",
       "2:450/10\x1b]0;owned\x07",
       "\x1b[31mRED\x7f\tX\x01",
       {"^ KLVN 1.msg Unknown flag ?[31mRED?\tX?", "# KLVN 1.msg Bounced to 2:450/10?]0;owned?"},
       progress + "1.msg\nWarning : Unknown flag ?[31mRED?\tX?\n"
                  "Netmail : Bounced to 2:450/10?]0;owned?\n"},
      {"1.msg",
       "2:450/10",
       "DIR\tIMM",
       {"^ KLVN 1.msg Unknown flag DIR\tIMM", "# KLVN 1.msg Bounced to 2:450/10"},
       progress + "1.msg\nWarning : Unknown flag DIR\tIMM\nNetmail : Bounced to 2:450/10\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log.back());
    TempDir dir;
    writeNode(dir, "BOUNCE none.tpl\n");
    dir.write("none.tpl", "");
    MessageFixture m;
    m.from("Ann", 450, 10).to("Bob", 450, 20).subject("Report");
    m.kludge("INTL 2:450/20 " + c.intlOrigin).kludge("MSGID: 2:450/10 1");
    m.kludge("FLAGS " + c.flags).line("Hello");
    dir.write(c.messageName, m.bytes());
    // Run without /Q, as the console text is compared too.
    RunResult run = runKelvane(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(logLines(dir), c.log);
    EXPECT_EQ(run.console, startLines() + c.console + "\n");
  }

  // A packet's name as the unpacker logs it.
  TempDir dir;
  writeNode(dir, "");
  dir.write("net/.keep", "");
  dir.write("in/a\r! forged.pkt", packetBytes({packedNetmail("Hello", "Hi\r")}));
  RunResult run = runKelvane(dir, {"/U", "in", "net"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"# KLVN  Unpacking in/a?! forged.pkt",
                                                     "^ KLVN  Nothing to do"}));
  EXPECT_EQ(run.console, startLines() +
                             "Netmail : Unpacking in/a?! forged.pkt\n"
                             "Warning : Nothing to do\n\n");
  // The question mark is for display only: the packet was opened under its real name, CR included,
  // and its message was unpacked.
  EXPECT_TRUE(dir.exists("net/1.msg"));
}

// The loop check once walked all earlier Via lines for each one.
TEST(HostileText, LoopsAmongManyViaLines) {
  auto vias = [](int distinct, const std::string& last) {
    std::vector<std::string> lines;
    for (int i = 1; i <= distinct; ++i)
      lines.push_back("Via " + std::to_string(1 + i / 60000) + ":" + std::to_string(i % 60000) +
                      "/1 @20261219.120000.UTC Tosser");
    lines.push_back("Via " + last);
    return lines;
  };
  struct Case {
    std::vector<std::string> vias;
    bool loop;
  };
  // An address counts as a loop when it returns after another one. Repeated directly after itself
  // it does not, as the second case shows. The endings " @20261219" and ", Tosser" also check that
  // only the address is compared. With 20000 lines, comparing every pair would mean about 200
  // million comparisons.
  const Case cases[] = {
      {vias(20000, "1:1/1 @20261219"), true},     // the first one again
      {vias(20000, "1:20000/1, Tosser"), false},  // the last one again
      {vias(20000, "2:1/1"), false},
      {{"Via 2:450/10", "Via 2:450/1", "Via 2:450/10"}, true},
      {{"Via 2:450/10", "Via 2:450/1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vias.back());
    TempDir dir;
    writeNode(dir, "LOOP\nOUTLOG loop\n");
    MessageFixture m = netmail("Ann", "Report");
    for (const std::string& via : c.vias) m.kludge(via);
    dir.write("1.msg", m.bytes());
    ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
    // OUTLOG follows LOOP in the script, so its line appears only if LOOP matched; an empty log
    // means no loop was found.
    EXPECT_EQ(logLines(dir),
              c.loop ? std::vector<std::string>{"- KLVN 1.msg loop"} : std::vector<std::string>{});
  }
}

// One unknown FLAGS word repeated all over a message once wrote a log line
// for every repeat.
TEST(HostileText, AnUnknownFlagIsLoggedOncePerMessage) {
  TempDir dir;
  writeNode(dir, "");
  MessageFixture flood = netmail("Ann", "Report");
  // DIR is a known flag and gives no warning. ZZZ and NPD are each logged once, in the order in
  // which they first appear, although ZZZ occurs 10000 times.
  for (int i = 0; i < 5000; ++i) flood.kludge("FLAGS ZZZ DIR ZZZ NPD");
  MessageFixture ordinary = netmail("Ann", "Report");
  ordinary.kludge("FLAGS DIR IMM");
  dir.write("1.msg", flood.bytes());
  dir.write("2.msg", ordinary.bytes());
  // The same flood comes again after an ordinary message, which shows that the flags already
  // logged are forgotten between messages.
  dir.write("3.msg", flood.bytes());
  ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "^ KLVN 1.msg Unknown flag ZZZ", "^ KLVN 1.msg Unknown flag NPD",
                               "^ KLVN 3.msg Unknown flag ZZZ", "^ KLVN 3.msg Unknown flag NPD"}));
}

// A FIFO under a mail name once held the tracker for ever; a link to a
// device was read as a message. Both now get their place's "Can't open".
TEST(HostileText, OnlyRegularFilesAreTakenForMessagesScriptsTemplatesAndPackets) {
  {
    TempDir dir;
    writeNode(dir, "OUTLOG seen\n");
    dir.write("1.msg", netmail("Ann", "Report").bytes());
    // Opening a FIFO normally waits for the other end, and /dev/zero never reaches an end of file,
    // so these runs go through runGuarded. The ordinary 5.msg after them proves that the scan
    // continues.
    ASSERT_EQ(mkfifo(dir.file("2.msg").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("3.msg").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("4.msg").c_str(), 0755), 0);
    dir.write("5.msg", netmail("Ann", "Report").bytes());
    RunResult run = runGuarded(dir, {"/Q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                                 "- KLVN 1.msg seen", "! KLVN 2.msg Can't open this message",
                                 "! KLVN 3.msg Can't open this message",
                                 "! KLVN 4.msg Can't open this message", "- KLVN 5.msg seen"}));
  }
  {
    TempDir dir;
    writeNode(dir, "BOUNCE fifo.tpl\n");
    ASSERT_EQ(mkfifo(dir.file("fifo.tpl").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.scr").c_str(), 0644), 0);
    dir.write("1.msg", netmail("Ann", "Report").bytes());
    RunResult run = runGuarded(dir, {"/Q"});
    EXPECT_EQ(run.status, 0);
    // A template that cannot be opened is only a warning, and the bounce is still made. A script
    // that cannot be opened ends the run below with status 5.
    EXPECT_EQ(logLines(dir), (std::vector<std::string>{"^ KLVN 1.msg Can't open fifo.tpl",
                                                       "# KLVN 1.msg Bounced to 2:450/10"}));
    std::remove(dir.file("kelvane.log").c_str());
    run = runGuarded(dir, {"/Q", "/S", "fifo.scr"});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(logLines(dir), std::vector<std::string>{"! KLVN 1.msg Can't open script fifo.scr"});
  }
  {
    TempDir dir;
    writeNode(dir, "");
    dir.write("in/b.pkt", packetBytes({packedNetmail("Hello", "Hi\r")}));
    // The FIFO sorts before b.pkt, so the ordinary packet is reached only if the first failure
    // does not stop the unpacking. Afterwards b.pkt is gone and its message is stored.
    ASSERT_EQ(mkfifo(dir.file("in/a.pkt").c_str(), 0644), 0);
    dir.write("net/.keep", "");
    RunResult run = runGuarded(dir, {"/Q", "/U", "in", "net", "/F", "none"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(logLines(dir),
              (std::vector<std::string>{"# KLVN  Unpacking in/a.pkt", "! KLVN  Can't open in/a.pkt",
                                        "# KLVN  Unpacking in/b.pkt", "^ KLVN  Nothing to do"}));
    EXPECT_TRUE(dir.exists("net/1.msg"));
    EXPECT_FALSE(dir.exists("in/b.pkt"));
  }
  {
    // A FIFO under the name of the node's packet in the outbound.
    TempDir dir;
    writeNode(dir, "PACK\n");
    dir.write("outbound/.keep", "");
    // This is the packet name for 2:450/20, net and node in hex, so PACK meets the FIFO exactly
    // where it wants to add the message.
    ASSERT_EQ(mkfifo(dir.file("outbound/01c20014.out").c_str(), 0644), 0);
    dir.write("1.msg", netmail("Ann", "Report").bytes());
    RunResult run = runGuarded(dir, {"/Q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(logLines(dir), std::vector<std::string>{"! KLVN 1.msg Can't create " +
                                                      dir.file("outbound/01c20014.out")});
    EXPECT_EQ(dir.read("1.msg"), netmail("Ann", "Report").bytes());  // not marked as sent
  }
}
