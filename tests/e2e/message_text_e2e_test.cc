// The readers of a message's text after its analysis (PACK, INBODY,
// MSGSIZE, COPY, a template's quote) see the file as it is on disk, also
// when an external command changed it between two of them, for a message
// the analysis kept in memory and for one too large to keep.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "message/analysed_message.h"
#include "tests/e2e/outbound_node.h"

namespace {
using MessageText = OutboundNode;

// "Hello" and the rest of the netmail text, after a body of the given size.
MessageFixture netmailWithBody(size_t bodySize) {
  MessageFixture m = OutboundNode::netmail(0x0001);
  std::string body;
  while (body.size() < bodySize) body += std::string(70, 'b') + '\r';
  m.text = m.text.substr(0, m.text.find("Hello")) + body + "Hello\r";
  return m;
}
}  // namespace

TEST_F(MessageText, AnExternalChangeBetweenTwoReadersIsSeenByTheSecond) {
  const struct {
    std::string actions;  // {change} marks where the command changes the message
    std::string before;   // a file the first reader leaves: "Hello", not "Jello"
    std::string after;    // one the second leaves: "Jello", not "Hello"
    std::vector<std::string> logged;
  } cases[] = {
      {"PACK O 2:450/20\n{change}PACK O 2:450/30\n",
       "outbound/01c20014.out",
       "outbound/01c2001e.out",
       {}},
      {"COPY before\n{change}COPY after\n", "before/1.msg", "after/1.msg", {}},
      {"WRITETOFILE quote.tpl before.txt\n{change}WRITETOFILE quote.tpl after.txt\n",
       "before.txt",
       "after.txt",
       {}},
      {"NOBREAK\nINBODY Hello\nJNE a\nOUTLOG found Hello\n:a\n{change}INBODY Jello\nJNE b\n"
       "OUTLOG found Jello\n:b\n",
       "",
       "",
       {"- KLVN 1.msg found Hello", "- KLVN 1.msg found Jello"}},
      {"NOBREAK\nMSGSIZE {size+1}\nJNE a\nOUTLOG as long\n:a\n{change}MSGSIZE {size+1}\nJE b\n"
       "OUTLOG longer\n:b\n",
       "",
       "",
       {"- KLVN 1.msg as long", "- KLVN 1.msg longer"}},
  };
  dir.write("quote.tpl", "~B");
  for (size_t bodySize : {size_t{0}, static_cast<size_t>(kKeptFileMax)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.actions + " after a body of " + std::to_string(bodySize));
      for (const char* name : {"outbound", "before", "after", "before.txt", "after.txt"})
        std::filesystem::remove_all(dir.file(name));
      std::remove(dir.file("kelvane.log").c_str());
      dir.write("before/keep", "");
      dir.write("after/keep", "");
      std::string message = netmailWithBody(bodySize).bytes();
      dir.write("1.msg", message);
      // "Hello" becomes "Jello" in place, and the file grows past its NUL.
      std::string change =
          "EXEC printf J | dd of=" + dir.file("1.msg") +
          " bs=1 conv=notrunc status=none seek=" + std::to_string(message.find("Hello")) +
          "; printf more >>" + dir.file("1.msg") + "\n";
      std::string script = c.actions;
      script.replace(script.find("{change}"), 8, change);
      for (size_t at; (at = script.find("{size+1}")) != std::string::npos;)
        script.replace(at, 8, std::to_string(message.size() + 1));
      ASSERT_EQ(run(script).status, 0);

      if (!c.before.empty()) {
        std::string before = dir.read(c.before), after = dir.read(c.after);
        EXPECT_NE(before.find("Hello"), std::string::npos);
        EXPECT_EQ(before.find("Jello"), std::string::npos);
        EXPECT_NE(after.find("Jello"), std::string::npos);
        EXPECT_EQ(after.find("Hello"), std::string::npos);
      }
      std::vector<std::string> log = logLines(dir);
      for (const std::string& line : c.logged)
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
  }
}

// The actions' changes to the header are written once, when the message is
// closed; an external command, or a file a script writes under the
// message's own name, comes after them and is not undone by them.
TEST_F(MessageText, HeaderChangesReachTheFileBeforeAnythingElseSeesIt) {
  dir.write("text.tpl", "written over");
  for (size_t bodySize : {size_t{0}, static_cast<size_t>(kKeptFileMax)}) {
    SCOPED_TRACE("after a body of " + std::to_string(bodySize));
    std::string message = netmailWithBody(bodySize).bytes();

    dir.write("1.msg", message);
    ASSERT_EQ(
        run("SETHLD\nEXEC cp " + dir.file("1.msg") + " " + dir.file("seen.msg") + "\nSETRCV\n")
            .status,
        0);
    EXPECT_EQ(storedAttribute("seen.msg"), Attribute::privateMail | Attribute::hold);
    EXPECT_EQ(storedAttribute("1.msg"), Attribute::privateMail | Attribute::hold | 0x0004);
    EXPECT_EQ(dir.read("1.msg").substr(sizeof(StoredMessageHeader)),
              message.substr(sizeof(StoredMessageHeader)));

    dir.write("1.msg", message);
    ASSERT_EQ(run("SETHLD\nWRITETOFILE text.tpl " + dir.file("1.msg") + "\n").status, 0);
    EXPECT_EQ(dir.read("1.msg"), "written over");

    dir.write("1.msg", message);
    ASSERT_EQ(run("PACK O 2:450/20\nSETHLD\nDELETE\n").status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("1.msg")));
  }
}

// A run that ends on a fatal error part way through a message's scripts
// still writes the header its actions had changed.
TEST_F(MessageText, AFatalEndStillWritesTheChangedHeader) {
  const struct {
    std::string actions;
    std::vector<std::string> scripts;
    int status;
  } cases[] = {
      {"PACK\n", {"test.scr", "missing.scr"}, 5},
      {"EXEC rm -f " + dir.file("kelvane.log") + "; mkdir " + dir.file("kelvane.log") + "\nPACK\n",
       {"test.scr"},
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    std::filesystem::remove_all(dir.file("kelvane.log"));
    std::filesystem::remove_all(dir.file("outbound"));
    dir.write("1.msg", netmail(0x0001).bytes());
    config.logLevels = 0x0010;  // BSO alone: PACK's is the first line to open the log
    writeConfig(dir, config);
    dir.write("test.scr", c.actions);
    writeScripts(dir, c.scripts);
    EXPECT_EQ(runKelvane(dir, {"/Q"}).status, c.status);
    EXPECT_EQ(storedAttribute("1.msg"), Attribute::privateMail | Attribute::sent);
    EXPECT_EQ(parsePacket(dir.read("outbound/01c20014.out")).messages.size(), 1u);
  }
}
