/*
 * Runs whole scripts on a message and compares the log lines they leave. This covers how the
 * engine splits a script into lines, finds labels, combines outcomes through prefixes, ends a
 * script or a run of several, and recognises command words. OUTLOG serves as the probe: its "- "
 * line shows that the script got that far. The fixture writes the scripts and messages and returns
 * the log.
 */
#include "script/engine.h"

#include "script/keywords.h"
#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

struct Engine : ScriptFixture {};

// An empty outcome list also shows that comments, labels and blank lines, CR LF ones included, are
// not taken for unknown commands.
TEST_F(Engine, NothingHappensWithoutCommands) {
  EXPECT_EQ(runScriptText(""), Lines{});
  EXPECT_EQ(runScriptText("; comment\n:label\n\n   \n\r\n"), Lines{});
}

// Without NOBREAK a script ends at the first command whose outcome is false.
TEST_F(Engine, BreakModeEndsAtTheFirstFalseOutcome) {
  EXPECT_EQ(runScriptText("TONAME Nobody\nOUTLOG never\n"), Lines{});
  EXPECT_EQ(runScriptText("TONAME SysOp\nOUTLOG yes\n"), Lines{"- yes"});
  // The or never comes: the script ends before its line runs.
  EXPECT_EQ(runScriptText("TONAME Postmaster\n|TONAME SysOp\nOUTLOG or\n"), Lines{});
  EXPECT_EQ(runScriptText("-SUBJ test\nOUTLOG not test\n"), Lines{"- not test"});
  // A second minus does not undo the first: the outcome of SUBJ test, which is false, is still
  // turned once.
  EXPECT_EQ(runScriptText("--SUBJ test\nOUTLOG once\n"), Lines{"- once"});
}

TEST_F(Engine, PrefixesCombineWithThePreviousOutcome) {
  struct Case {
    const char* lines;
    bool expected;
  };
  // In the last case the outcome before is true. TONAME SysOp is true and is turned to false,
  // "and" with true keeps it false, and "or" with true makes it true. With "not" applied last the
  // result would be false.
  const Case cases[] = {
      {"TONAME SysOp\n|TONAME Postmaster", true},
      {"TONAME Postmaster\n|TONAME SysOp", true},
      {"TONAME Postmaster\n|TONAME Nobody", false},
      {"TONAME SysOp\n&TONAME Postmaster", false},
      {"TONAME SysOp\n&-TONAME Postmaster", true},
      {"TONAME SysOp\n^TONAME SysOp", false},
      {"TONAME SysOp\n^-TONAME SysOp", true},
      {"TONAME SysOp\n&-|TONAME SysOp", true},  // not, then and, then or
  };
  for (const Case& c : cases) {
    // NOBREAK is needed because several cases start from a false outcome, which would otherwise
    // end the script before the prefix is reached.
    std::string text =
        std::string("NOBREAK\n") + c.lines + "\nJE yes\nOUTLOG no\nQUIT\n:yes\nOUTLOG yes\n";
    EXPECT_EQ(runScriptText(text), Lines{c.expected ? "- yes" : "- no"}) << c.lines;
  }
}

// Blanks after a label do not count, but a blank between the colon and the name makes another
// label. In the backward jump the outcome is true at the start, so JE leaves on the first pass;
// TONAME Nobody makes it false, and the second pass falls through to QUIT.
TEST_F(Engine, LabelsAndJumps) {
  EXPECT_EQ(runScriptText("GOTO end\nOUTLOG skipped\n:end   \nOUTLOG at end\n"), Lines{"- at end"});
  EXPECT_EQ(runScriptText("goto end\nOUTLOG skipped\n: end\n"), Lines{"! Label end no found"});
  EXPECT_EQ(runScriptText("JMP End\n:end\nOUTLOG case counts\n"), Lines{"! Label End no found"});
  EXPECT_EQ(runScriptText("NOCASE\nJmp End\n:end\nOUTLOG found\n"), Lines{"- found"});
  // Backwards: the search starts at the top; a second pass leaves.
  EXPECT_EQ(runScriptText(":top\nNOBREAK\nJE first\nOUTLOG second pass\nQUIT\n:first\n"
                          "OUTLOG first pass\nTONAME Nobody\nGOTO top\n"),
            (Lines{"- first pass", "- second pass"}));
  EXPECT_EQ(runScriptText("NOBREAK\nTONAME Nobody\nJNE out\nOUTLOG no\n:out\nOUTLOG jumped\n"),
            Lines{"- jumped"});
}

// The script is read once from memory; a jump searches it as a 255-byte
// line buffer would have read the file again.
TEST_F(Engine, JumpsFindLabelsAsTheLinesWereRead) {
  struct Case {
    const char* what;
    // A string with its own length, since two of the scripts hold a NUL byte in the middle.
    std::string text;
    Lines expected;
  };
  // 7 + 247 = 254 characters, the longest line that fits a 255-byte buffer together with its NUL.
  // The line end is then left over and read as an empty line.
  const std::string line254 = "OUTLOG " + std::string(247, 'a');
  // Read as 78 pieces of 254 characters and one of 188. Each piece starts with a semicolon, so the
  // whole stays a comment.
  const std::string big(20000, ';');
  const Case cases[] = {
      {"label that is the rest of a split line",
       "GOTO end\n;" + std::string(253, 'x') + ":end\nOUTLOG found\n",
       {"- found"}},
      {"label after a line of exactly 254 characters",
       "GOTO end\n" + line254 + "\n:end\nOUTLOG found\n",
       {"- found"}},
      {"the line end of a 254-character line is a line of its own, not a label",
       "GOTO end\n;" + std::string(253, 'x') + "\nend\nOUTLOG skipped\n",
       {"! Label end no found"}},
      {"backward into a split line",
       "NOBREAK\nJMP on\n;" + std::string(253, 'x') + ":back\nOUTLOG back\nQUIT\n:on\n" + line254 +
           "\nGOTO back\n",
       {"- " + std::string(247, 'a'), "- back"}},
      {"a label line cut at a NUL byte",
       std::string("GOTO end\n:end\0junk\nOUTLOG found\n", 32),
       {"- found"}},
      {"a command cut at a NUL byte",
       std::string("OUTLOG ab\0cd\nOUTLOG next\n", 26),
       {"- ab", "- next"}},
      {"CR LF line ends", "GOTO end\r\nOUTLOG skipped\r\n:end\r\nOUTLOG found", {"- found"}},
      {"a label far down a large script",
       "GOTO end\n" + big + "\n:end\nOUTLOG found\n",
       {"- found"}},
      {"a label on the last line, without a line end", "GOTO end\nOUTLOG skipped\n:end", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(runScriptText(c.text), c.expected) << c.what;
}

// An unknown command ends the script it stands in, and the next script in the list still runs.
TEST_F(Engine, UnknownCommandsEndOnlyTheirScript) {
  std::string first = script("OUTLOG one\nFROB it\nOUTLOG never\n");
  std::string second = script("OUTLOG two\n");
  std::string message = writeMessage(sample());
  EXPECT_EQ(runOn(message, {first, second}),
            (Lines{"- one", "! Unknown command 'FROB' in script " + first, "- two"}));
  // Once the prefixes are taken off nothing is left, so the unknown command is logged with an
  // empty name.
  std::string prefixesOnly = script("-&\n");
  EXPECT_EQ(runOn(message, {prefixesOnly}),
            Lines{"! Unknown command '' in script " + prefixesOnly});
  // A semicolon makes a comment only in the first column. After a blank it is read as the start of
  // a command word.
  std::string blankFirst = script(" ;comment\n");
  EXPECT_EQ(runOn(message, {blankFirst}),
            Lines{"! Unknown command ';comment' in script " + blankFirst});
}

TEST_F(Engine, LongLinesAreReadAsTwo) {
  // The first 254 characters hold OUTLOG, a blank and 247 letters. The other 46 letters are read
  // as a line of their own, and so as an unknown command.
  std::string text = "OUTLOG " + std::string(293, 'a');  // 300 characters
  std::string name = script(text + "\n");
  EXPECT_EQ(runOn(writeMessage(sample()), {name}),
            (Lines{"- " + std::string(247, 'a'),
                   "! Unknown command '" + std::string(46, 'a') + "' in script " + name}));
}

// LOGSTART and LOGEND put their texts around the next line written to the log and are then used
// up. LOGDROP throws a waiting text away.
TEST_F(Engine, LogPrefixGoesToTheNextWrittenLine) {
  EXPECT_EQ(runScriptText("LOGSTART [x] \nLOGEND  <\nOUTLOG text\nOUTLOG plain\n"),
            (Lines{"- [x]text<", "- plain"}));  // trailing and leading blanks go
  EXPECT_EQ(runScriptText("LOGSTART p:\nLOGDROP\nOUTLOG plain\n"), Lines{"- plain"});

  // The parsing line for OUTLOG is written before OUTLOG's own line, so it uses up the prefix.
  run.log.levels = 0x3FF;  // with Debug, the parsing line takes it
  EXPECT_EQ(runScriptText("LOGSTART p:\nOUTLOG text\n"),
            (Lines{"~ Parsing script command : 'LOGSTART'", "~ p:Parsing script command : 'OUTLOG'",
                   "- text"}));
}

// With mode 0 the script goes on: SETHLD finds no file and logs that, and the later script runs
// too. With 1 and 2 a DELETE ends this script and the ones after it.
TEST_F(Engine, AfterDeleteOrMove) {
  std::string deletes = script("OUTLOG first\nDELETE\nSETHLD\nOUTLOG after\n");
  std::string later = script("OUTLOG later\n");
  struct Case {
    int mode;
    Lines expected;
  };
  const Case cases[] = {
      {0, {"- first", "# Erased", "! Message file does not exist", "- after", "- later"}},
      {1, {"- first", "# Erased"}},
      {2, {"- first", "# Erased"}},
  };
  for (const Case& c : cases) {
    run.config.afterDeleteMove = static_cast<uint16_t>(c.mode);
    // The message is written anew for each mode, since the run before has erased it.
    EXPECT_EQ(runOn(writeMessage(sample()), {deletes, later}), c.expected) << c.mode;
    EXPECT_FALSE(dir.exists("net/1.msg"));
  }
}

// Each word is tried in lower case, as it stands in the table, and with a capital first letter.
// The table lookup and scriptCommandCode must give the same code. The entry with code 0 ends the
// table.
TEST_F(Engine, EveryKeywordIsKnownInAnyCase) {
  // Each word of the table is recognised; none reaches "Unknown command".
  for (const KeywordEntry* entry = scriptKeywordTable; entry->code != 0; ++entry) {
    std::string word(entry->text);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lookupKeyword(scriptKeywordTable, word, 0, false), entry->code) << entry->text;
    EXPECT_EQ(scriptCommandCode(word), entry->code) << entry->text;
    EXPECT_EQ(scriptCommandCode(entry->text), entry->code) << entry->text;
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    EXPECT_EQ(scriptCommandCode(word), entry->code) << entry->text;
  }
  // Near misses are unknown, as they are to the table's own lookup.
  using namespace std::string_view_literals;
  // The sv suffix keeps the length, so the last word really has a NUL as its seventh character.
  // The byte 0xC5 is the letter E with the top bit set and must not pass for it.
  for (std::string_view word :
       {""sv, "SET"sv, "SETPV"sv, "SETPVTX"sv, " SETPVT"sv, "NOBUSYSYSTEMFLAGSX"sv,
        "STRIPPATHSTRIPPATHSTRIPPATHSTRIPPATH"sv, "S\xC5TPVT"sv, "SETPVT\0"sv}) {
    EXPECT_EQ(scriptCommandCode(word), cmdUnknown) << word;
    // The third argument is what the lookup returns for a word it does not find.
    EXPECT_EQ(lookupKeyword(scriptKeywordTable, word, cmdUnknown, false), cmdUnknown) << word;
  }
  // JMP and GOTO, like UPCASE and NOCASE, are two words for one command and share a code.
  EXPECT_EQ(lookupKeyword(scriptKeywordTable, "JMP", 0, false),
            lookupKeyword(scriptKeywordTable, "GOTO", 0, false));
  EXPECT_EQ(lookupKeyword(scriptKeywordTable, "UPCASE", 0, false),
            lookupKeyword(scriptKeywordTable, "NOCASE", 0, false));
  // Four codes are fixed by number, so a change to the table that shifts them fails here.
  EXPECT_EQ(lookupKeyword(scriptKeywordTable, "STRIPPATH", 0, false), 126);
  EXPECT_EQ(lookupKeyword(scriptKeywordTable, "URQ", 0, false), 53);
  EXPECT_EQ(lookupKeyword(scriptKeywordTable, "CLEARURQ", 0, false), 103);
  EXPECT_EQ(lookupKeyword(scriptKeywordTable, "HUB", 0, false), 63);
}

TEST_F(Engine, APrefixOnTheLastLineDoesNothing) {
  std::string first = script("OUTLOG one\n-OUTLOG last\n");
  std::string second = script("OUTLOG two\n");
  // The last line is still carried out despite its minus, and the second script runs as if the
  // prefix had not been there.
  EXPECT_EQ(runOn(writeMessage(sample()), {first, second}), (Lines{"- one", "- last", "- two"}));
}
