// File names that a remote sender chose, in the subject: what EXISTATTACH,
// ATTACH, FREQ and DELETEATTACH do with hostile ones, and that ordinary
// ones work as before.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/outbound_node.h"

namespace {
// The log's lines without their stamps, every control byte shown as '?',
// whether the tracker wrote it so or raw: a line feed is a line end only
// where a stamp follows it.
std::vector<std::string> printableLogLines(const TempDir& dir) {
  static const std::regex stamp(
      "[-!^#+&%~@] [0-3][0-9] [A-Z][a-z][a-z] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] KLVN ");
  std::string text = dir.read("kelvane.log");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    // A line feed ends a line only at the end of the file or before a stamp. In a logged a.zip,
    // line feed, ^/var/lib/node/data.db the caret is followed by a slash, not by a space and a
    // day, so the line goes on. Without match_continuous a stamp further down would count as well.
    if (i + 1 < text.size() &&
        !std::regex_search(text.begin() + static_cast<long>(i) + 1, text.end(), stamp,
                           std::regex_constants::match_continuous))
      continue;
    std::string line = text.substr(start, i - start);
    start = i + 1;
    std::smatch found;
    // Every later line starts where the loop has just seen a stamp, so only the first line of the
    // log can fail here.
    if (!std::regex_search(line, found, stamp, std::regex_constants::match_continuous)) {
      ADD_FAILURE() << "malformed log line: " << line;
      continue;
    }
    // Keeps the type sign and drops day and time: "- 05 Mar 12:00:00 KLVN 1.msg a" becomes "- KLVN
    // 1.msg a".
    line = line.substr(0, 1) + " KLVN " + line.substr(found.length());
    // The cast matters where char is signed: 0xE0 would be negative, count as a control byte and
    // turn into '?'.
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    lines.push_back(line);
  }
  return lines;
}

// One message, 1.msg, whose subject is the input under test. Tests change config in place and a
// value lasts until it is set again, so a loop sets the field anew for each row that varies it.
struct SenderNames : OutboundNode {
  void writeMessage(const std::string& subject, uint16_t attribute = 0x0001) {
    MessageFixture m = netmail(attribute);
    m.subject(subject.c_str());
    dir.write("1.msg", m.bytes());
  }

  // kelvane killed after a while instead of hanging the test.
  RunResult runGuarded(const std::string& script, const std::vector<std::string>& extra = {}) {
    writeConfig(dir, config);
    dir.write("test.scr", script);
    writeScripts(dir, {"test.scr"});
    // KILL cannot be caught or put off, so it also ends a tracker stuck inside a pattern match.
    // timeout then exits with a status other than 0, which fails the tests' check.
    std::vector<std::string> args = {"-s", "KILL", "60", KELVANE_BIN, "/Q"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram("/usr/bin/timeout", dir, args);
  }

  // Without this, one row's flow file and log lines would carry over into the next row's
  // comparison. remove_all accepts a missing outbound.
  void clearRun() {
    std::filesystem::remove_all(dir.file("outbound"));
    std::remove(dir.file("kelvane.log").c_str());
  }
};

// QUIT keeps the "no" branch from running on into the label, so a run logs just one of the two
// answers.
const char* const kExistScript =
    "NOBREAK\nEXISTATTACH\nJE yes\nOUTLOG no\nQUIT\n:yes\nOUTLOG yes\n";
}  // namespace

TEST_F(SenderNames, ExistAttachNeverCompilesACostlyOrClimbingMask) {
  setFieldText(config.outbound, "files");
  dir.write("files/a.zip", "");
  dir.write("files/" + std::string(200, 'a'), "");
  struct Case {
    std::string subject;
    std::vector<std::string> lines;
  };
  const std::string refused = "^ KLVN 1.msg Unsafe attach mask taken as missing: ";
  // The answer is yes only if each word of the subject finds a file. In the row with a.zip and
  // files/a\{2\} the first word does, the second is refused and counts as missing, so the answer
  // is no and only the refusal is logged besides. An empty subject has no word that could be
  // missing, hence yes.
  const Case cases[] = {
      // Overflowed the compiler's stack.
      {"\\(.*\\)\\{1,32767\\}", {refused + "\\(.*\\)\\{1,32767\\}", "- KLVN 1.msg no"}},
      // Took gigabytes and most of a minute.
      {"x\\{1,32767\\}", {refused + "x\\{1,32767\\}", "- KLVN 1.msg no"}},
      {"a.zip files/a\\{2\\}", {refused + "files/a\\{2\\}", "- KLVN 1.msg no"}},
      // Never ends against the long name.
      {"\\(a*\\)*\\(a*\\)*\\1\\2b", {refused + "\\(a*\\)*\\(a*\\)*\\1\\2b", "- KLVN 1.msg no"}},
      {"files/../kelvane.cfg", {refused + "files/../kelvane.cfg", "- KLVN 1.msg no"}},
      {"../x", {refused + "../x", "- KLVN 1.msg no"}},
      // Ordinary names and masks answer as before, silently.
      {"a.zip", {"- KLVN 1.msg yes"}},
      {"*.zip [ab]\\.zip ^a", {"- KLVN 1.msg yes"}},
      {"a.zip b.zip", {"- KLVN 1.msg no"}},
      {"", {"- KLVN 1.msg yes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    writeMessage(c.subject);
    EXPECT_EQ(runGuarded(kExistScript).status, 0);
    EXPECT_EQ(logLines(dir), c.lines);
    EXPECT_FALSE(dir.exists("kelvane.bsy"));
    clearRun();
  }
}

TEST_F(SenderNames, OperatorMasksThatWouldExplodeMatchNothing) {
  writeMessage("Report");
  // As the scan mask: nothing matches, the run ends as usual.
  RunResult scan = runGuarded("OUTLOG scanned\n", {"/F", "\\(.*\\)\\{1,32767\\}"});
  EXPECT_EQ(scan.status, 0);
  EXPECT_EQ(logLines(dir), std::vector<std::string>{"^ KLVN  Nothing to do"});
  std::remove(dir.file("kelvane.log").c_str());
  // As a template name: the template does not exist.
  EXPECT_EQ(runGuarded("MAKEMSG \"Robot\" 2:450/1 \"Ann\" 2:450/10 \"Hi\" x\\{1,32767\\}\n"
                       "OUTLOG done\n")
                .status,
            0);
  // The failed MAKEMSG does not end the script: the next line still logs "done" and the status
  // stays 0.
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 1.msg File not exist x\\{1,32767\\}",
                                                     "- KLVN 1.msg done"}));
}

TEST_F(SenderNames, AttachAndFreqSkipWordsThatWouldBeMoreThanAName) {
  struct Case {
    std::string subject;
    std::string outbound;  // "Outbound" of the configuration
    std::string line;      // the script line
    std::string file;      // what it must leave in the outbound
    std::string content;
    std::vector<std::string> lines;
  };
  const std::string notAttached = "! KLVN 1.msg Unsafe file name not attached: ";
  const std::string notRequested = "! KLVN 1.msg Unsafe file name not requested: ";
  // The name is net and node in four hex digits each: 450 is 0x01c2 and 20 is 0x0014, so 2:450/20
  // gives 01c20014. The flo file lists files to send, the req file those to ask for, one name a
  // line.
  const std::string flo = "outbound/01c20014.flo", req = "outbound/01c20014.req";
  // Spaces part the words; a CR, LF or tab stays inside its word and gets the whole word refused.
  // So the third row has five words, four refused and e.zip attached. In a flow file a sign such
  // as ^ or # matters only where it starts the line: of ^^/x.zip the first caret is the directive
  // from K, the rest is the name. Two dots are refused as a whole part of a path, not as the start
  // of ..x.
  const Case cases[] = {
      // A line feed would start a flow line of the sender's choosing.
      {"a.zip\n^/var/lib/node/data.db",
       "/fido/out/",
       "ATTACH",
       flo,
       "",
       {notAttached + "a.zip?^/var/lib/node/data.db"}},
      {"a\n^kelvane.cfg", "", "STRIPPATH\nATTACH", flo, "", {notAttached + "a?^kelvane.cfg"}},
      {"a.zip\r^x \x1b[2Jb.zip c\x7f.zip d\t.zip e.zip",
       "",
       "ATTACH",
       flo,
       "e.zip\n",
       {notAttached + "a.zip?^x", notAttached + "?[2Jb.zip", notAttached + "c?.zip",
        notAttached + "d?.zip", "+ KLVN 1.msg Attached e.zip To 2:450/20"}},
      // A word that begins its line must not begin with a directive.
      {"^/etc/passwd #/var/x ~/a -/b !/c @/d",
       "/fido/out/",
       "ATTACH",
       flo,
       "",
       {notAttached + "^/etc/passwd", notAttached + "#/var/x", notAttached + "~/a",
        notAttached + "-/b", notAttached + "!/c", notAttached + "@/d"}},
      {"#a.zip", "", "ATTACH", flo, "", {notAttached + "#a.zip"}},
      // Behind the outbound directory or the action's own prefix it is a name.
      {"#a.zip",
       "/fido/out/",
       "ATTACH",
       flo,
       "/fido/out/#a.zip\n",
       {"+ KLVN 1.msg Attached #a.zip To 2:450/20"}},
      {"^/x.zip",
       "",
       "ATTACH F 2:450/20 K",
       flo,
       "^^/x.zip\n",
       {"+ KLVN 1.msg Attached ^/x.zip To 2:450/20"}},
      {"../../kelvane.cfg files/../x /a/.. ..x/y",
       "",
       "ATTACH",
       flo,
       "..x/y\n",
       {notAttached + "../../kelvane.cfg", notAttached + "files/../x", notAttached + "/a/..",
        "+ KLVN 1.msg Attached ..x/y To 2:450/20"}},
      // Names in other code pages are names.
      {"\xe0\xa1\xa2.zip",
       "",
       "ATTACH",
       flo,
       "\xe0\xa1\xa2.zip\n",
       {"+ KLVN 1.msg Attached \xe0\xa1\xa2.zip To 2:450/20"}},
      {"files.lst -x #y ^z ~w !v @u a\rb ../up",
       "",
       "FREQ",
       req,
       "files.lst\n",
       {"+ KLVN 1.msg Requested files.lst From 2:450/20", notRequested + "-x", notRequested + "#y",
        notRequested + "^z", notRequested + "~w", notRequested + "!v", notRequested + "@u",
        notRequested + "a?b", notRequested + "../up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.subject);
    setFieldText(config.outbound, c.outbound.c_str());
    writeMessage(c.subject);
    ASSERT_EQ(run(c.line + "\n").status, 0);
    EXPECT_EQ(dir.read(c.file), c.content);
    EXPECT_EQ(printableLogLines(dir), c.lines);
    clearRun();
  }
}

TEST_F(SenderNames, KillAfterSendingComesOnlyFromLocalMessagesOrTheScript) {
  struct Case {
    uint16_t attribute;
    std::string flags;
    std::string line;
    std::string content;
  };
  // In a flow file ^ has the mailer delete the file after sending and # truncate it. 0x0101 adds
  // the bit 0x0100, which marks a local message; without it the KFS and TFS flags have no effect
  // and the path stands bare. A letter in the script needs no such bit and wins over the flag: T
  // with KFS gives #.
  const Case cases[] = {
      {0x0001, "KFS", "ATTACH", "/home/ftn/.ssh/id_rsa\n"},
      {0x0001, "TFS", "ATTACH", "/home/ftn/.ssh/id_rsa\n"},
      {0x0101, "KFS", "ATTACH", "^/home/ftn/.ssh/id_rsa\n"},
      {0x0101, "TFS", "ATTACH", "#/home/ftn/.ssh/id_rsa\n"},
      {0x0001, "KFS", "ATTACH F 2:450/20 T", "#/home/ftn/.ssh/id_rsa\n"},
      {0x0001, "TFS", "ATTACH F 2:450/20 Kill", "^/home/ftn/.ssh/id_rsa\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.flags + " " + std::to_string(c.attribute));
    MessageFixture m = netmail(c.attribute);
    m.subject("/home/ftn/.ssh/id_rsa").kludge("FLAGS " + c.flags);
    dir.write("1.msg", m.bytes());
    ASSERT_EQ(run(c.line + "\n").status, 0);
    EXPECT_EQ(dir.read("outbound/01c20014.flo"), c.content);
    clearRun();
  }
}

TEST_F(SenderNames, DeleteAttachRemovesOnlyOrdinaryFiles) {
  struct Case {
    std::string subject;
    std::vector<std::string> lines;
    std::vector<std::string> kept;
    std::vector<std::string> gone;
  };
  const std::string own = "! KLVN 1.msg Kelvane's own file, not erased: ";
  const std::string unsafe = "! KLVN 1.msg Unsafe file name not erased: ";
  // Ownership goes by the file, not its spelling: ./kelvane.cfg and link.cfg both lead to
  // kelvane.cfg. kelvane.bsy is not in kept because it goes away when the run ends. Directories
  // need a check of their own, since std::remove would delete an empty one. After a refusal the
  // next word is still handled.
  const Case cases[] = {
      {"kelvane.cfg kelvane.msk kelvane.dmn kelvane.ndx kelvane.bsy",
       {own + "kelvane.cfg", own + "kelvane.msk", own + "kelvane.dmn", own + "kelvane.ndx",
        own + "kelvane.bsy"},
       {"kelvane.cfg", "kelvane.msk", "kelvane.dmn", "kelvane.ndx"},
       {}},
      {"kelvane.aka kelvane.log test.scr reply.tpl fwd.tpl",
       {own + "kelvane.aka", own + "kelvane.log", own + "test.scr", own + "reply.tpl",
        own + "fwd.tpl"},
       {"kelvane.aka", "test.scr", "reply.tpl", "fwd.tpl"},
       {}},
      // Under any other name.
      {"./kelvane.cfg files/../kelvane.ndx link.cfg",
       {own + "./kelvane.cfg", unsafe + "files/../kelvane.ndx", own + "link.cfg"},
       {"kelvane.cfg", "kelvane.ndx", "link.cfg"},
       {}},
      // Mail the scan takes, and the message itself; a .msg elsewhere is a file.
      {"2.msg ./1.msg files/old.msg",
       {"! KLVN 1.msg Stored netmail, not erased: 2.msg",
        "! KLVN 1.msg Stored netmail, not erased: ./1.msg", "# KLVN 1.msg Erased files/old.msg"},
       {"1.msg", "2.msg"},
       {"files/old.msg"}},
      {"../a.zip files/.. empty files dangling",
       {unsafe + "../a.zip", unsafe + "files/..",
        "! KLVN 1.msg Not a regular file, not erased: empty",
        "! KLVN 1.msg Not a regular file, not erased: files", "! KLVN 1.msg Can't erase dangling"},
       {"empty", "files/a.zip"},
       {}},
      // Ordinary attaches go as before.
      {"files/a.zip gone.zip b.zip",
       {"# KLVN 1.msg Erased files/a.zip", "! KLVN 1.msg Can't erase gone.zip",
        "# KLVN 1.msg Erased b.zip"},
       {},
       {"files/a.zip", "b.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    dir.write("files/a.zip", "PK");
    dir.write("b.zip", "PK");
    dir.write("reply.tpl", "Hello\r");
    dir.write("fwd.tpl", "Forwarded\r");
    dir.write("kelvane.aka", "");
    dir.write("files/old.msg", "");
    // 2.msg is scanned too and runs the same script. Its empty subject gives DELETEATTACH nothing
    // to do, so the rows list only lines of 1.msg.
    MessageFixture nothingAttached = netmail(0x0001, 2);
    dir.write("2.msg", nothingAttached.subject("").bytes());
    std::filesystem::create_directory(dir.file("empty"));
    // symlink fails if the name exists, and the loop comes here once for each row. std::remove
    // takes away the link itself, not the kelvane.cfg it points to.
    std::remove(dir.file("link.cfg").c_str());
    ASSERT_EQ(symlink("kelvane.cfg", dir.file("link.cfg").c_str()), 0);
    std::remove(dir.file("dangling").c_str());
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
    writeMessage(c.subject);
    // QUIT ends the script before BOUNCE, so reply.tpl is named in it but never used, and no row
    // expects a bounce.
    ASSERT_EQ(run("DELETEATTACH\nQUIT\nBOUNCE reply.tpl\n").status, 0);
    EXPECT_EQ(logLines(dir), c.lines);
    for (const std::string& name : c.kept) EXPECT_TRUE(dir.exists(name)) << name;
    for (const std::string& name : c.gone) EXPECT_FALSE(dir.exists(name)) << name;
    // A check that follows links would find nothing here, as the target does not exist; is_symlink
    // looks at the link itself.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
    std::remove(dir.file("kelvane.log").c_str());
  }
  // The node's files are whole: the next run starts as usual.
  writeMessage("Report");
  // One line for each message shows that 2.msg also came through all the rows.
  EXPECT_EQ(run("OUTLOG still here\n").status, 0);
  EXPECT_EQ(logLines(dir),
            (std::vector<std::string>{"- KLVN 1.msg still here", "- KLVN 2.msg still here"}));
}
