/*
 * Runs the script checker over scripts written to a temporary directory and compares its findings,
 * and lists the templates that a script names. The check() helper turns a finding into "line:
 * text", so a test compares line numbers, wording and order at once.
 */
#include "script/checker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/temp_dir.h"

namespace {
// The findings for the text in the order the checker gives them. The text replaces the t.scr of an
// earlier call in the same directory.
std::vector<std::string> check(const TempDir& dir, const std::string& text) {
  dir.write("t.scr", text);
  std::vector<ScriptFinding> findings;
  EXPECT_TRUE(checkScriptFile(dir.file("t.scr"), findings));
  std::vector<std::string> lines;
  for (const ScriptFinding& finding : findings)
    lines.push_back(std::to_string(finding.line) + ": " + finding.text);
  return lines;
}
}  // namespace

TEST(ScriptChecker, FindsEveryKindOfMistake) {
  TempDir dir;
  dir.write("ok.tpl", "x");
  std::string tpl = dir.file("ok.tpl");
  std::string script =
      "; a script full of mistakes\n"  // 1
      "TONAME SysOp\n"                 // 2
      "FROBNICATE now\n"               // 3
      "-&\n"                           // 4
      " ; indented comment\n"          // 5
      "GOTO nowhere\n"                 // 6
      "GOTO End\n"                     // 7
      ":end\n"                         // 8
      ":end\n"                         // 9
      "NOCASE\n"                       // 10
      "GOTO END\n"                     // 11
      "TOADR\n"                        // 12
      "MAKEMSG Robot 2:450/1 \"Ann\" 3:1/1 \"s\" " +
      tpl +
      "\n"                             // 13
      "BOUNCE missing.tpl\n"           // 14
      "SEMAPHORE /no/such/dir/flag\n"  // 15
      "WRITETOJAMECHO /no/such/base \"A\" 1:1/1 \"B\" " +
      tpl +
      " \"S\"\n"  // 16
      "OUTLOG " +
      std::string(260, 'x') +
      "\n"                 // 17
      "DUPE yes please\n"  // 18
      "MAKEPKT \"A\" 1:1/1 \"B\" 1:1/2 \"S\" NETMAIL " +
      tpl +
      "\n"          // 19
      "|SETHLD\n";  // 20
  EXPECT_EQ(check(dir, script),
            (std::vector<std::string>{
                "3: unknown command 'FROBNICATE': the script ends here",
                "4: line holds only prefix characters: unknown command",
                "5: blank before \";\": the tracker takes this line for an unknown command",
                "9: label end is defined twice (first at line 8)",
                "12: TOADR: address is missing",
                "13: MAKEMSG: from name is not quoted; every later field shifts",
                "14: BOUNCE: template missing.tpl does not exist",
                "15: SEMAPHORE: directory /no/such/dir/ does not exist",
                "16: WRITETOJAMECHO: JAM base directory /no/such/ does not exist",
                "17: line is longer than 254 characters; it is read as two lines",
                "18: DUPE takes no argument; \"yes please\" is ignored",
                "19: MAKEPKT: packet destination is missing",
                "20: prefix on the last command line has no effect",
                "6: label nowhere does not exist",
                "7: label End does not exist",
            }));
}

TEST(ScriptChecker, CleanScriptsAndUnreadableFiles) {
  TempDir dir;
  // BOUNCE needs a template, while PACK may stand without arguments.
  EXPECT_EQ(check(dir, "NOBREAK\nTOLISTED\nJE ok\nBOUNCE\nQUIT\n:ok\nPACK\n"),
            std::vector<std::string>{"4: BOUNCE: template is missing"});
  EXPECT_EQ(check(dir, ""), std::vector<std::string>{});
  std::vector<ScriptFinding> findings;
  // A file that cannot be opened is told by the return value, which sets it apart from an empty
  // script without findings.
  EXPECT_FALSE(checkScriptFile(dir.file("none.scr"), findings));
}

// The template stands in a different field for different commands: first for BOUNCE, second for
// FORWARD, sixth for MAKEMSG, seventh for MAKEPKT.
TEST(ScriptChecker, TemplatesNamedInAScript) {
  TempDir dir;
  // The templates are not created: naming one is enough. Prefix characters before a command are
  // passed over, and a comment or a BOUNCE without an argument adds nothing.
  dir.write("t.scr",
            "BOUNCE b.tpl\nFORWARD 2:450/1 f.tpl John\n"
            "-&MAKEMSG \"R\" 2:450/1 \"A\" 3:1/1 \"s\" m.tpl\n"
            "WRITETOFILE w.tpl out.txt\nAPPENDTOFILE a.tpl out.txt\n"
            "MAKEPKT \"R\" 2:450/1 \"A\" 2:450/2 \"s\" AREA p.tpl 2:450/2\n"
            "WRITETOJAMECHO jam/echo \"R\" 2:450/1 \"A\" j.tpl \"s\"\n; BOUNCE c.tpl\nQUIT\n"
            "BOUNCE\n");
  EXPECT_EQ(
      templatesNamedIn(dir.file("t.scr")),
      (std::vector<std::string>{"b.tpl", "f.tpl", "m.tpl", "w.tpl", "a.tpl", "p.tpl", "j.tpl"}));
  EXPECT_EQ(templatesNamedIn(dir.file("none.scr")), std::vector<std::string>{});
}
