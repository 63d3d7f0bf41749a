#include "message/templates.h"

#include "tests/script/script_fixture.h"

namespace {
struct Templates : ScriptFixture {
  // Expands the template text over the message as the analysis left it.
  std::string expand(const std::string& templateText, const MessageFixture& message = sample()) {
    std::string messageFile = writeMessage(message);
    run.log.currentFile = messageFile;
    run.scriptList.clear();
    analyseMessage(run);  // fills the message and leaves it open
    dir.write("t.tpl", templateText);
    FILE* out = std::tmpfile();
    // An ASSERT cannot be used here, since the function returns a value; a failed expansion is
    // recorded and the message is still closed below.
    EXPECT_TRUE(expandTemplate(run, out, dir.file("t.tpl")));
    closeMessage(run);
    // The stream was written to, so it must be repositioned before it is read.
    std::rewind(out);
    std::string text;
    // The int keeps EOF apart from a 0xFF byte.
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    return text;
  }
};
}  // namespace

TEST_F(Templates, MacrosInEitherCase) {
  setFieldText(run.config.sysopName, "Op");
  // A doubled tilde gives one tilde; before a letter that names no macro the tilde is dropped and
  // the letter stays.
  EXPECT_EQ(expand("Hello ~f, ~~ and ~x"), "Hello John Doe, ~ and x");
  EXPECT_EQ(expand("~T|~s|~O|~d|~N|~v|~F"),
            "SysOp|Hello World|2:450/10.3|2:450/1|Op|3.06/i586-pc-linux-gnulibc1|John Doe");
  EXPECT_EQ(expand("ends with ~"), "ends with ~");
  // The explicit length of 9 carries the embedded NUL along. The text then ends in two tildes,
  // which become one.
  EXPECT_EQ(expand(std::string("bytes\0\r\n~", 9) + "~"), std::string("bytes\0\r\n~", 9));
}

// A sender's CR, LF or SOH would start a line, or a control line, of the
// new text; other bytes, the template's own and the operator's stay.
TEST_F(Templates, SendersFieldsKeepToTheirLine) {
  MessageFixture hostile = sample();
  setFieldText(hostile.header.fromUserName, "Joe\r\x01INTL 1:1/1 2:5020/1999\r");
  setFieldText(hostile.header.toUserName, "\x01\x01Op\n");
  setFieldText(hostile.header.subject,
               "a\r\nb\x1b\t\x02"
               "c");
  hostile.text.clear();
  hostile.kludge("INTL 2:450/1\x01X 2:450/10").kludge("FMPT 3\x01").kludge("TOPT 4");
  setFieldText(run.config.sysopName, "Op\x01");
  EXPECT_EQ(expand("~F|~T|~S|~O|~D|~N\r\x01", hostile),
            "Joe @INTL 1:1/1 2:5020/1999 |@@Op |a  b\x1b\t\x02"
            "c|2:450/10.3@|2:450/1@X.4|"
            "Op\x01\r\x01");
}

TEST_F(Templates, QuotationsDefuseControlTearAndOriginLines) {
  EXPECT_EQ(expand("[~B]"),
            "[@INTL 2:450/1 2:450/10\r@FMPT 3\r@MSGID: 2:450/10.3 0badcafe\rSome text\r"
            "-+- Editor\r + Origin: Somewhere (2:450/10.3)\r]");
  EXPECT_EQ(expand("[~i]"), "[Some text\r-+- Editor\r + Origin: Somewhere (2:450/10.3)\r]");

  MessageFixture dash;
  dash.text = "abc -";
  EXPECT_EQ(expand("~B", dash), "abc -");
  // The second of two dashes becomes "+" even in the middle of a line. Without kludges the text
  // from SOH through the CR is dropped, so "*" moves up behind "a-+"; a kludge with no CR runs to
  // the end.
  dash.text = std::string("a--\x01Z\r*", 7);
  EXPECT_EQ(expand("~B", dash), "a-+@Z\r*");
  EXPECT_EQ(expand("~I", dash), "a-+*");
  dash.text = "x\x01kludge without end";
  EXPECT_EQ(expand("~I", dash), "x");
}

TEST_F(Templates, MissingTemplateAndClosedMessage) {
  FILE* out = std::tmpfile();
  EXPECT_FALSE(expandTemplate(run, out, dir.file("none.tpl")));
  EXPECT_EQ(logLines(dir).back(), "^ KLVN  Can't open " + dir.file("none.tpl"));
  run.message.messageClosed = true;
  quoteBody(run, out);
  quoteBodyWithoutKludges(run, out);
  EXPECT_EQ(std::ftell(out), 0);
  std::vector<std::string> lines = logLines(dir);
  EXPECT_EQ(lines[lines.size() - 2],
            "! KLVN  Error processing ~B macros : Message file does not exist");
  EXPECT_EQ(lines.back(), "! KLVN  Error processing ~I macros : Message file does not exist");

  writeTearLine(out);
  writeOriginLine("2:450/1", out);
  std::rewind(out);
  char text[200] = {};
  std::fread(text, 1, sizeof text - 1, out);
  EXPECT_EQ(std::string(text),
            "\r--- Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker"
            "\r * Origin: Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker (2:450/1)");
  std::fclose(out);
}
