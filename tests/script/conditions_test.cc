/*
 * Tests the script conditions by running them. A condition is put into a small script that logs
 * yes or no by its outcome, the script runs on a message, and the last log line tells the result.
 * Most tests are tables of conditions for one message, handed to expectAll; the tests of closed
 * messages compare whole logs instead. Unless a test brings its own message, the conditions see
 * the fixture's sample.
 */
#include "script/conditions.h"

#include "tests/script/script_fixture.h"

namespace {
struct Conditions : ScriptFixture {
  // The outcome of the condition line on the message.
  bool holds(const std::string& condition, const MessageFixture& message = sample()) {
    // NOBREAK keeps the script going after a false outcome, so that JE can choose the branch. The
    // condition may be several lines, such as NOCASE and then SUBJ; the outcome of the last one
    // counts.
    std::vector<std::string> lines = runScriptText(
        "NOBREAK\n" + condition + "\nJE yes\nOUTLOG no\nQUIT\n:yes\nOUTLOG yes\n", message);
    EXPECT_FALSE(lines.empty()) << condition;
    // Guarded because back() on an empty list is undefined, and the EXPECT above does not stop the
    // function.
    return !lines.empty() && lines.back() == "- yes";
  }
};

struct Case {
  // Just a pointer: the text must live until expectAll returns.
  const char* condition;
  bool expected;
};

void expectAll(Conditions& test, std::initializer_list<Case> cases,
               const MessageFixture& message = ScriptFixture::sample()) {
  for (const Case& c : cases)
    EXPECT_EQ(test.holds(c.condition, message), c.expected) << c.condition;
}
}  // namespace

// SUBJ, TONAME and FROMNAME compare the whole field, the IN forms look for a part of it, and an
// empty part is found. Case counts until NOCASE, and REALCASE makes it count again.
TEST_F(Conditions, NamesAndSubject) {
  expectAll(*this, {
                       {"SUBJ Hello World", true},
                       {"SUBJ hello world", false},
                       {"NOCASE\nSUBJ hello world", true},
                       {"UPCASE\nREALCASE\nSUBJ hello world", false},
                       {"SUBJ Hello", false},
                       {"TONAME SysOp", true},
                       {"FROMNAME John Doe", true},
                       {"INSUBJ lo Wo", true},
                       {"INSUBJ", true},
                       {"INSUBJ WORLD", false},
                       {"NOCASE\nINSUBJ WORLD", true},
                       {"INTONAME Op", true},
                       {"INFROMNAME Doe", true},
                       {"INFROMNAME doe", false},
                   });
}

// The sample comes from 2:450/10.3. FROMADR wants the point as well, so 2:450/10 fails, while the
// 3D form ignores it. Where several addresses or numbers are given, one match is enough.
TEST_F(Conditions, AddressesAndNumbers) {
  expectAll(*this, {
                       {"FROMADR 1:234/100 2:450/10.3", true},
                       {"FROMADR 2:450/10", false},
                       {"FROMADR3D 2:450/10", true},
                       {"FROMADR3D 2:450/10.9@fidonet", true},
                       {"FROMADR", false},
                       {"TOADR 2:450/1", true},
                       {"TOADR3D 2:450/2", false},
                       {"TOZONE 1 2 3", true},
                       {"TONET 451", false},
                       {"TONODE 1", true},
                       {"TOPOINT 0", true},
                       {"TOPOINT x", true},  // a word that is no number reads as 0
                       {"FROMZONE 2", true},
                       {"FROMNET 450", true},
                       {"FROMNODE 10", true},
                       {"FROMPOINT 3", true},
                       {"FROMLISTED", true},  // point ignored
                       {"TOLISTED", true},
                       {"-TOLISTED", false},
                   });
}

TEST_F(Conditions, AnalysisResults) {
  expectAll(*this, {{"MSGID", true},
                    {"INTL", true},
                    {"LOOP", false},
                    {"DUPE", true},
                    {"VIA", false},
                    {"EMPTY", false},
                    {"UUE", false}});
  // Carries no MSGID, INTL or text. 2:450/5 stands in two Via lines, which makes the loop.
  MessageFixture bare;
  bare.from("A", 450, 99)
      .to("B", 450, 98)
      .kludge("Via 2:450/5")
      .kludge("Via 2:450/6")
      .kludge("Via 2:450/5");
  expectAll(*this,
            {{"MSGID", false},
             {"INTL", false},
             {"LOOP", true},
             {"VIA", true},
             {"EMPTY", true},
             {"FROMLISTED", false}},
            bare);

  MessageFixture encoded;
  // A full uuencoded line: M stands for 45 bytes (77 - 32), which take 60 characters.
  for (int i = 0; i < 5; ++i) encoded.line("M" + std::string(60, '!'));
  expectAll(*this, {{"UUE", false}}, encoded);
  // The sixth such line tips the result; five in a row are not yet taken for a uuencoded file.
  encoded.line("M" + std::string(60, '!'));
  expectAll(*this, {{"UUE", true}}, encoded);
}

TEST_F(Conditions, AttributeBitsAndFlagWords) {
  MessageFixture message = sample();
  // The bits give PVT (0x0001), HLD (0x0200) and FRQ (0x0800); DIR and KFS come from the FLAGS
  // line. A SET or CLEAR command earlier in the script is seen by the condition after it.
  message.attribute(0x0201 | 0x0800).kludge("FLAGS DIR KFS");
  expectAll(*this,
            {{"PVT", true},
             {"HLD", true},
             {"FRQ", true},
             {"CRA", false},
             {"URQ", false},
             {"DIR", true},
             {"KFS", true},
             {"IMM", false},
             {"SETCRA\nCRA", true},
             {"CLEARHLD\nHLD", false}},
            message);
}

TEST_F(Conditions, BodyAndSize) {
  expectAll(*this, {{"INBODY Some text", true},
                    {"INBODY MSGID:", true},  // control lines are searched too
                    {"INBODY some TEXT", false},
                    {"NOCASE\nINBODY some TEXT", true},
                    {"INBODY", true},
                    {"INBODY missing", false}});

  // A text that straddles two reading pieces is still found.
  MessageFixture longText;
  // Counted from the start of the line, the needle takes bytes 16380 to 16385, so it lies on both
  // sides of 16384.
  longText.line(std::string(16380, 'x') + "needle");
  expectAll(*this, {{"INBODY xxneedle", true}}, longText);

  std::string bytes = sample().bytes();
  std::string size = std::to_string(bytes.size());
  // True when the message is smaller than the number, so its exact size gives false and one more
  // gives true. The temporary strings behind c_str() last until the end of this statement, which
  // covers the whole call.
  expectAll(*this, {{("MSGSIZE " + size).c_str(), false},
                    {("MSGSIZE " + std::to_string(bytes.size() + 1)).c_str(), true}});

  // A message that ends with its header. INBODY without a text is true for the sample, but false
  // here, where there is no body to search.
  StoredMessageHeader header{};
  MessageFixture headerOnly;
  dir.write("net/1.msg", std::string(reinterpret_cast<char*>(&header), sizeof header));
  EXPECT_EQ(
      runOn(dir.file("net/1.msg"), {script("NOBREAK\nINBODY\nJE yes\nOUTLOG no\n:yes\n")}).back(),
      "- no");
}

TEST_F(Conditions, ClosedMessageKeepsTheResultOfBodyTests) {
  // With 0 the script goes on after DELETE, which these cases need.
  run.config.afterDeleteMove = 0;
  // TONAME leaves the outcome false. The two body tests then find no file, log that, and leave the
  // outcome as it was, so JE does not jump.
  EXPECT_EQ(runScriptText("NOBREAK\nTONAME Nobody\nDELETE\nINBODY x\nMSGSIZE 1\nJE yes\n"
                          "OUTLOG kept false\nQUIT\n:yes\n"),
            (std::vector<std::string>{"# Erased", "! Message file does not exist",
                                      "! Message file does not exist", "- kept false"}));
  // The names were read before the file was erased, so a test on them still works.
  EXPECT_EQ(runScriptText("DELETE\nTONAME SysOp\nOUTLOG memory still answers\n"),
            (std::vector<std::string>{"# Erased", "- memory still answers"}));
}

TEST_F(Conditions, AttachedFilesAndBusyNodesAndClock) {
  dir.write("out/a.zip", "");
  dir.write("b.zip", "");
  // The bare name a.zip is looked for here, while b.zip lies elsewhere and is named by its full
  // path.
  setFieldText(run.config.outbound, dir.file("out"));
  MessageFixture message = sample();
  message.subject(("a.zip " + dir.file("b.zip")).c_str());
  expectAll(*this, {{"EXISTATTACH", true}}, message);
  // One missing file is enough to make the condition false; a subject without names makes it true.
  message.subject("a.zip missing.zip");
  expectAll(*this, {{"EXISTATTACH", false}}, message);
  message.subject("");
  expectAll(*this, {{"EXISTATTACH", true}}, message);

  DomainEntry domain{};
  setFieldText(domain.domainOutbound, dir.file("outbound"));
  domain.isDefault = 1;
  domain.hasMainZone = 1;
  domain.mainZone = 2;
  run.domainList = {domain};
  expectAll(*this, {{"BUSYSYSTEMCHECK 2:450/17", false}});
  // Net 450 and node 17 in hexadecimal, 01c2 and 0011. A .csy file alone makes the node busy.
  dir.write("outbound/01c20011.csy", "");
  expectAll(*this, {{"BUSYSYSTEMCHECK 2:450/17 extra", true}, {"BUSYSYSTEMCHECK 2:450/18", false}});
  // Node 18 is 0012: asking whether it is busy must not leave a busy file behind.
  EXPECT_FALSE(dir.exists("outbound/01c20012.bsy"));

  // The comparison is "greater than", so these results hold at whatever time the test runs: no
  // hour is above 23, and each hour is above -1.
  expectAll(*this,
            {{"HOUR 23", false}, {"MINUTE 59", false}, {"SECOND 59", false}, {"HOUR -1", true}});
}
