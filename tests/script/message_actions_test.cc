#include "script/message_actions.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

namespace {
struct MessageActions : ScriptFixture {
  // Copies no more than the file holds, so a short file leaves the remaining header fields zero.
  StoredMessageHeader headerOf(const std::string& name) {
    StoredMessageHeader header{};
    std::string bytes = dir.read(name);
    std::memcpy(&header, bytes.data(), std::min(bytes.size(), sizeof header));
    return header;
  }
  // The text starts after the 190-byte header. substr throws for a shorter file, so use this on
  // complete messages.
  std::string textOf(const std::string& name) { return dir.read(name).substr(190); }
};

// Runs a test body with the directory as working directory.
struct WorkingDirectory {
  // The member is initialised before the constructor's body changes the directory, so it holds the
  // old one. As a local object it restores that directory before the fixture's own members are
  // destroyed.
  std::filesystem::path previous = std::filesystem::current_path();
  explicit WorkingDirectory(const std::string& path) { std::filesystem::current_path(path); }
  ~WorkingDirectory() { std::filesystem::current_path(previous); }
};

// The closing line expected after the text of generated messages; it brings its own leading CR.
const std::string kTear = "\r--- Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker";

// The MSGID serial depends on the clock.
std::string withoutSerial(std::string text) {
  // The mark is 8 characters long, so the search for the next blank starts at the address and ends
  // just before the serial: "2:450/77 0badcafe" becomes "2:450/77 SERIAL". The text must contain
  // such a line. A quoted @MSGID is not touched, as it lacks the 0x01 byte.
  size_t msgid = text.find("\x01MSGID: ");
  size_t serial = text.find(' ', msgid + 8) + 1;
  return text.replace(serial, 8, "SERIAL");
}
}  // namespace

TEST_F(MessageActions, AttributeBitsAreWrittenBack) {
  EXPECT_EQ(
      runScriptText("SETHLD\nSETK/S\nCLEARPVT\nSETURQ\nCLEARURQ\n", sample().attribute(0x0001)),
      (Lines{"# Seting HLD Flag", "# Seting K/S Flag", "# Cleaning PVT Flag", "# Seting URQ Flag",
             "# Cleaning URQ Flag"}));
  EXPECT_EQ(headerOf("net/1.msg").attribute, 0x0280);
  EXPECT_EQ(textOf("net/1.msg"), sample().text + '\0');
}

TEST_F(MessageActions, NamesAndSubjectAreCutToTheirFields) {
  std::string longName(40, 'n');
  EXPECT_EQ(
      runScriptText("SETSUBJ " + std::string(80, 's') + "\nSETFROMNAME " + longName +
                    "\nSETTONAME Post Master\n"),
      (Lines{"# Seting Subject : " + std::string(71, 's'),
             "# Seting From Name : " + std::string(35, 'n'), "# Seting TO Name : Post Master"}));
  StoredMessageHeader header = headerOf("net/1.msg");
  EXPECT_EQ(std::string(header.subject), std::string(71, 's'));
  EXPECT_EQ(std::string(header.fromUserName), std::string(35, 'n'));
  EXPECT_EQ(std::string(header.toUserName), "Post Master");

  runScriptText("STRIPPATH\n", sample().subject("/tmp/a.zip  /var/b.zip"));
  EXPECT_EQ(std::string(headerOf("net/1.msg").subject), "a.zip b.zip");
}

TEST_F(MessageActions, CopyAndMove) {
  std::string copies = dir.file("copies");
  dir.write("copies/3.msg", "");
  EXPECT_EQ(runScriptText("SETSUBJ New\nCOPY " + copies + "\nCOPY " + copies + "/\n"),
            (Lines{"# Seting Subject : New", "# Copied to " + copies + "/4.msg",
                   "# Copied to " + copies + "/5.msg"}));
  EXPECT_EQ(std::string(headerOf("copies/4.msg").subject), "New");
  EXPECT_EQ(textOf("copies/5.msg"), sample().text + '\0');

  EXPECT_EQ(
      runScriptText("COPY " + dir.file("nowhere") + "\nMOVE " + dir.file("nowhere") + "\nSETHLD\n"),
      (Lines{"! Can't copy message", "! Can't move message", "# Seting HLD Flag"}));
  EXPECT_TRUE(dir.exists("net/1.msg"));

  EXPECT_EQ(runScriptText("MOVE " + copies + "\nOUTLOG never\n"),
            Lines{"# Moved to " + copies + "/6.msg"});
  EXPECT_FALSE(dir.exists("net/1.msg"));
  EXPECT_EQ(dir.read("copies/6.msg"), sample().bytes());
}

TEST_F(MessageActions, ClosedMessageAfterMoveWithNothingToStop) {
  run.config.afterDeleteMove = 0;
  dir.write("bounce.tpl", "Sorry ~F");
  // The directory does not exist yet, so the move fails and the message stays open for the
  // commands that follow.
  EXPECT_EQ(runScriptText("MOVE " + dir.file("moved") + "\nSETHLD\nCOPY " + dir.file("moved") +
                          "\nBOUNCE " + dir.file("bounce.tpl") + "\n"),
            (Lines{"! Can't move message", "# Seting HLD Flag", "! Can't copy message",
                   "# Bounced to 2:450/10.3"}));
  // This file brings the directory into being. It is not a message, so numbering there starts at
  // 1.
  dir.write("moved/.keep", "");
  EXPECT_EQ(runScriptText("MOVE " + dir.file("moved") + "\nSETHLD\nSETSUBJ x\nBOUNCE " +
                          dir.file("bounce.tpl") + "\n"),
            (Lines{"# Moved to " + dir.file("moved/1.msg"), "! Message file does not exist",
                   "! Message file does not exist", "# Bounced to 2:450/10.3"}));
  // The bounce was written from what memory held before the move.
  EXPECT_NE(textOf("net/3.msg").find("Sorry John Doe" + kTear), std::string::npos);
}

TEST_F(MessageActions, DeleteAndDeleteAttach) {
  dir.write("a.zip", "");
  MessageFixture message = sample();
  message.subject((dir.file("a.zip") + " " + dir.file("gone.zip")).c_str());
  // Each attached file is handled on its own: the missing one is logged and does not keep DELETE
  // from running.
  EXPECT_EQ(runScriptText("DELETEATTACH\nDELETE\n", message),
            (Lines{"# Erased " + dir.file("a.zip"), "! Can't erase " + dir.file("gone.zip"),
                   "# Erased"}));
  EXPECT_FALSE(dir.exists("a.zip"));
  EXPECT_FALSE(dir.exists("net/1.msg"));
}

TEST_F(MessageActions, SemaphoresCommandsAndTemplateFiles) {
  dir.write("flag", "old");
  dir.write("t.tpl", "to ~T\n");
  std::string out = dir.file("out.txt");
  EXPECT_EQ(
      runScriptText("SEMAPHORE " + dir.file("flag") + "\nSEMAPHORE " + dir.file("no/flag") +
                    "\nEXEC touch " + dir.file("ran") + " && true\n" + "WRITETOFILE " +
                    dir.file("t.tpl") + " " + out + "\nAPPENDTOFILE " + dir.file("t.tpl") + " " +
                    out + "\nWRITETOFILE " + dir.file("x.tpl") + " " + out + "\nWRITETOFILE " +
                    dir.file("t.tpl") + " " + dir.file("no/out") + "\nAPPENDTOFILE " +
                    dir.file("t.tpl") + " " + dir.file("no/out") + "\n"),
      (Lines{"& Creating Semaphore " + dir.file("flag"), "! Can't Create " + dir.file("no/flag"),
             "@ Executed 'touch " + dir.file("ran") + " && true'",
             "% Writing template " + dir.file("t.tpl") + " to file " + out,
             "% Appending template " + dir.file("t.tpl") + " to file " + out,
             "! File not exist " + dir.file("x.tpl"),
             "% Writing template " + dir.file("t.tpl") + " to file " + dir.file("no/out"),
             "! Can't create file",
             "% Appending template " + dir.file("t.tpl") + " to file " + dir.file("no/out"),
             "! Can't open/create file"}));
  EXPECT_EQ(dir.read("flag"), "");
  EXPECT_TRUE(dir.exists("ran"));
  EXPECT_EQ(dir.read("out.txt"), "to SysOp\nto SysOp\n");
}

TEST_F(MessageActions, BounceForwardAndMakeMessage) {
  AkaEntry aka{};
  setFieldText(aka.akaZone, "2");
  setFieldText(aka.akaNet, "450");
  setFieldText(aka.akaAddress, "2:450/77@fidonet");
  run.akaList = {aka};
  run.config.killAnswers = 1;
  dir.write("b.tpl", "Unknown ~T.\r");
  dir.write("fwd.tpl", "Forwarded:\r");
  WorkingDirectory here(dir.path());

  EXPECT_EQ(runScriptText("BOUNCE b.tpl\nFORWARD 1:234/5@othernet none.tpl\n"
                          "FORWARD 2:450/9 b.tpl John Smith\nMAKEMSG \"Robot\" 2:450/1.2 "
                          "\"Ann\" 3:1/1 \"Report now\" b.tpl\nMAKEMSG Robot 2:450/1 \"Ann\" 3:1/1 "
                          "\"s\" b.tpl\n"),
            (Lines{"# Bounced to 2:450/10.3", "^ Can't open none.tpl",
                   "# Forwarded to 1:234/5@othernet", "# Forwarded to 2:450/9", "# Created Message",
                   "! File not exist "}));  // the fields shifted

  StoredMessageHeader bounce = headerOf("net/2.msg");
  EXPECT_EQ(std::string(bounce.fromUserName), "Kelvane");
  EXPECT_EQ(std::string(bounce.toUserName), "John Doe");
  EXPECT_EQ(std::string(bounce.subject), "Bounced message");
  EXPECT_EQ(bounce.attribute, 0x0181);
  EXPECT_EQ(withoutSerial(textOf("net/2.msg")),
            "\x01INTL 2:450/10 2:450/77\r\x01TOPT 3\r\x01MSGID: 2:450/77 SERIAL\r"
            "Unknown SysOp.\r" +
                kTear);

  StoredMessageHeader forward = headerOf("net/3.msg");
  EXPECT_EQ(std::string(forward.toUserName), "SysOp");
  EXPECT_EQ(std::string(forward.subject), "Hello World");
  EXPECT_EQ(withoutSerial(textOf("net/3.msg")),
            "\x01INTL 1:234/5 2:450/1\r\x01MSGID: 2:450/1 SERIAL\rForwarded:\r"
            "@INTL 2:450/1 2:450/10\r@FMPT 3\r@MSGID: 2:450/10.3 0badcafe\rSome text\r"
            "-+- Editor\r + Origin: Somewhere (2:450/10.3)\r" +
                kTear);
  EXPECT_EQ(std::string(headerOf("net/4.msg").toUserName), "John Smith");

  StoredMessageHeader made = headerOf("net/5.msg");
  EXPECT_EQ(std::string(made.fromUserName), "Robot");
  EXPECT_EQ(std::string(made.toUserName), "Ann");
  EXPECT_EQ(std::string(made.subject), "Report now");
  EXPECT_EQ(textOf("net/5.msg")
                .rfind("\x01INTL 3:1/1 2:450/1\r\x01"
                       "FMPT 2\r\x01MSGID: 2:450/1.2 ",
                       0),
            0u);
  EXPECT_FALSE(dir.exists("net/6.msg"));
}

TEST_F(MessageActions, MoveUnderEachAfterDeleteMoveSetting) {
  dir.write("b.tpl", "x");
  dir.write("moved/.keep", "");
  std::string text = "MOVE " + dir.file("moved") + "\nSETHLD\nBOUNCE " + dir.file("b.tpl") + "\n";
  struct Case {
    int mode;
    Lines expected;
  };
  const Case cases[] = {
      {0,
       {"# Moved to " + dir.file("moved/1.msg"), "! Message file does not exist",
        "# Bounced to 2:450/10.3"}},
      {1, {"# Moved to " + dir.file("moved/2.msg")}},
      {2, {"# Moved to " + dir.file("moved/3.msg")}},
  };
  for (const Case& c : cases) {
    run.config.afterDeleteMove = static_cast<uint16_t>(c.mode);
    EXPECT_EQ(runScriptText(text), c.expected) << c.mode;
    // The bounce takes the moved message's number; killAnswers 0 leaves K/S off.
    if (c.mode == 0) {
      EXPECT_EQ(headerOf("net/1.msg").attribute, 0x0101);
    }
  }
}

TEST_F(MessageActions, DeleteAttachTakesRelativeNamesFromTheWorkingDirectory) {
  dir.write("a.zip", "");
  dir.write("sub/b.zip", "");
  WorkingDirectory here(dir.path());
  MessageFixture message = sample();
  message.subject("a.zip sub/b.zip");
  // The names resolve against the working directory and are logged as the subject gives them.
  EXPECT_EQ(runScriptText("DELETEATTACH\n", message),
            (Lines{"# Erased a.zip", "# Erased sub/b.zip"}));
  EXPECT_FALSE(dir.exists("a.zip"));
  EXPECT_FALSE(dir.exists("sub/b.zip"));
}

TEST_F(MessageActions, MoveThatCannotWriteItsCopyKeepsTheOriginal) {
  MessageFixture big = sample();
  big.line(std::string(20000, 'x'));
  dir.write("moved/.keep", "");
  std::string original = writeMessage(big);
  // Files may grow to 8 KiB only: the copy fails part way.
  struct rlimit previous;
  getrlimit(RLIMIT_FSIZE, &previous);
  struct rlimit limit = previous;
  limit.rlim_cur = 8192;
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Lines lines =
      runOn(original,
            {script("MOVE " + dir.file("moved") + "\nCOPY " + dir.file("moved") + "\nSETHLD\n")});
  setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_EQ(lines, (Lines{"! Can't move message", "! Can't copy message", "# Seting HLD Flag"}));
  EXPECT_EQ(dir.read("net/1.msg").size(), big.bytes().size());
  EXPECT_FALSE(dir.exists("moved/1.msg"));

  if (geteuid() != 0) {  // permissions do not stop root
    std::filesystem::permissions(
        dir.file("moved"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(runScriptText("MOVE " + dir.file("moved") + "\n"), Lines{"! Can't move message"});
    EXPECT_TRUE(dir.exists("net/1.msg"));
    std::filesystem::permissions(dir.file("moved"), std::filesystem::perms::owner_all);
  }
}

// Found by fuzzing: reading a directory as a template ended the tracker.
TEST_F(MessageActions, TemplateThatIsADirectoryCannotBeOpened) {
  dir.write("moved/.keep", "");
  dir.write("fwd.tpl", "Forwarded:\r");
  WorkingDirectory here(dir.path());
  EXPECT_EQ(runScriptText("BOUNCE moved\nFORWARD 2:450/20 moved\n"),
            (Lines{"^ Can't open moved", "# Bounced to 2:450/10.3", "^ Can't open moved",
                   "# Forwarded to 2:450/20"}));
  // The MSGID line must begin right where the INTL line ends, with the text of fwd.tpl directly
  // after it, as for a template that does not exist.
  EXPECT_EQ(withoutSerial(textOf("net/3.msg")).find("\x01MSGID: 2:450/1 SERIAL\rForwarded:\r"),
            std::string("\x01INTL 2:450/20 2:450/1\r").size());
}
