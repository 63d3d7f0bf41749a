// kelsetup's keys in a tmux pane: the help key wherever it is pressed, and
// names typed in a UTF-8 terminal or outside one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "common/fields.h"
#include "tests/e2e/kelsetup_session.h"
#include "tests/e2e/support.h"
#include "tests/e2e/tmux_session.h"

namespace {
const std::string kHelp = "No help available in this version.";

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A script that starts kelsetup with the locale given (the session's own is
// C.UTF-8).
class Launcher {
 public:
  // The locale goes into the shell line unquoted, so it must be a single plain word. LC_ALL
  // overrides LANG and the other LC_ variables, and exec lets kelsetup take the shell's place.
  explicit Launcher(const std::string& locale) {
    bin_.write("kelsetup.sh", "#!/bin/sh\nLC_ALL=" + locale + " exec " KELSETUP_BIN "\n");
    // The session is given the script's path as its program, so the script needs the execute bit.
    chmod(bin_.file("kelsetup.sh").c_str(), 0755);
  }
  std::string path() const { return bin_.file("kelsetup.sh"); }

 private:
  // Kept apart from the directory kelsetup works in, so the script doesn't turn up among its
  // files.
  TempDir bin_;
};

// Gives the first line that holds the text. Without one it gives "", in which no frame character
// is found, so a caller's check fails instead of passing by accident.
std::string lineWith(const std::string& screen, const std::string& text) {
  std::istringstream lines(screen);
  std::string line;
  while (std::getline(lines, line))
    if (line.find(text) != std::string::npos) return line;
  return "";
}
}  // namespace

TEST(KelsetupKeys, HelpKeyShowsOneBoxAboveEverything) {
  TempDir dir;
  TmuxSession setup(dir, KELSETUP_BIN);
  ASSERT_TRUE(setup.waitFor("Alt-X Exit"));
  // The last key of each row asks for help: on the desktop, in an open menu, by the help menu's
  // own item, and inside a dialog. The dialog row must stay last, because its dialog is still open
  // after the help box closes and would take the keys of a following row.
  const std::vector<std::vector<std::string>> askers = {{"F1"},        {"F10", "F1"},
                                                        {"M-h", "F1"}, {"M-p", "Down", "F1"},
                                                        {"M-h", "c"},  {"M-g", "g", "F1"}};
  for (const auto& keys : askers) {
    std::string asked = keys[0] + " " + keys.back();
    setup.keys(keys);
    ASSERT_TRUE(setup.waitFor(kHelp)) << asked;
    std::string screen = setup.screen();
    EXPECT_EQ(occurrences(screen, kHelp), 1u) << asked;
    // The menu has closed and the box is the window in front.
    EXPECT_EQ(setup.line(1).find("┌"), std::string::npos) << asked;
    EXPECT_NE(lineWith(screen, "Information").find("═"), std::string::npos) << asked;
    // F1 in the help box opens no second one: one Enter closes it for good.
    setup.keys({"F1"});
    setup.keys({"Enter"});
    ASSERT_TRUE(setup.waitGone(kHelp)) << asked;
    // waitGone is content with one screen without the text. The pause gives a second box, if F1
    // had queued one, time to appear before the screen is looked at again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(setup.screen().find(kHelp), std::string::npos) << asked;
  }
  ASSERT_TRUE(setup.waitFor("SysOp Name"));  // the dialog F1 was pressed in
  setup.keys({"Escape"});
  ASSERT_TRUE(setup.waitGone("SysOp Name"));
  setup.keys({"M-x"});
  EXPECT_EQ(setup.waitExit(), 0);
  // The directory started empty and the dialog was left with Escape, yet a configuration of full
  // size is there after the exit.
  EXPECT_EQ(dir.read("kelvane.cfg").size(), 2068u);
}

TEST(KelsetupKeys, Utf8NamesTypedShownErasedAndWritten) {
  TempDir dir;
  TmuxSession setup(dir, KELSETUP_BIN);
  ASSERT_TRUE(setup.waitFor("Alt-X Exit"));
  setup.keys({"M-g", "g"});
  ASSERT_TRUE(setup.waitFor("SysOp Name"));
  setup.type("Jürgen Müllerß");
  ASSERT_TRUE(setup.waitFor("Jürgen Müllerß"));
  // "ß" is two bytes in UTF-8, C3 9F, and one BSpace must take both.
  setup.keys({"BSpace"});
  ASSERT_TRUE(setup.waitGone("ß"));
  // The whole field is compared, since a leftover C3 byte would also satisfy the wait for "ß" to
  // go.
  EXPECT_EQ(dialogField(setup.screen(), "SysOp Name"), "Jürgen Müller");
  // The cursor steps over a character whole: Del takes the "ü" after "J".
  setup.keys({"Home", "Right", "DC"});
  ASSERT_TRUE(setup.waitFor("Jrgen Müller"));
  // After Del the cursor stands behind the "J", so the typed character is inserted there and the
  // name is whole again.
  setup.type("ü");
  ASSERT_TRUE(setup.waitFor("Jürgen Müller"));
  setup.keys({"Enter"});
  ASSERT_TRUE(setup.waitGone("SysOp Name"));

  setup.keys({"M-s", "s"});
  ASSERT_TRUE(setup.waitFor("1/1"));
  setup.type("/почта/Дмитрий.scr");
  ASSERT_TRUE(setup.waitFor("/почта/Дмитрий.scr"));
  setup.keys({"Enter"});
  ASSERT_TRUE(setup.waitGone("1/1"));

  // Reopened, the bytes show as the same characters.
  setup.keys({"M-g", "g"});
  ASSERT_TRUE(setup.waitFor("SysOp Name"));
  EXPECT_EQ(dialogField(setup.screen(), "SysOp Name"), "Jürgen Müller");
  setup.keys({"Escape"});
  ASSERT_TRUE(setup.waitGone("SysOp Name"));
  setup.keys({"M-x"});
  EXPECT_EQ(setup.waitExit(), 0);

  MainConfig config;
  ASSERT_EQ(readMainConfig(config, dir.file("kelvane.cfg").c_str()), ConfigRead::ok);
  // A hex escape runs on as long as hex digits follow, so a letter from a to f right after one
  // would be swallowed; here "r" and "l" end it.
  EXPECT_EQ(fieldText(config.sysopName), "J\xC3\xBCrgen M\xC3\xBCller");
  std::vector<ScriptEntry> scripts;
  // The result isn't looked at: after a failed read the list would not hold the one entry asserted
  // next.
  readListFile(dir.file("kelvane.msk").c_str(), scripts);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(fieldText(scripts[0].scriptPath),
            "/\xD0\xBF\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0/"
            "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9.scr");
}

TEST(KelsetupKeys, CodePageBytesShowAsBeforeAndStay) {
  TempDir dir;
  MainConfig config = defaultMainConfig();
  // 81 is "ü", B3 is "│" and C4 is "─" in that code page. The bytes are not valid UTF-8, so they
  // can't be shown as UTF-8 characters.
  const std::string name = "J\x81rgen \xB3\xC4";  // code page 437
  setFieldText(config.sysopName, name);
  writeConfig(dir, config);
  const std::string before = dir.read("kelvane.cfg");
  TmuxSession setup(dir, KELSETUP_BIN);
  ASSERT_TRUE(setup.waitFor("Alt-X Exit"));
  setup.keys({"M-g", "g"});
  ASSERT_TRUE(setup.waitFor("SysOp Name"));
  EXPECT_EQ(dialogField(setup.screen(), "SysOp Name"), "Jürgen │─");
  setup.keys({"Enter"});
  ASSERT_TRUE(setup.waitGone("SysOp Name"));
  setup.keys({"M-x"});
  EXPECT_EQ(setup.waitExit(), 0);
  // Enter accepts the name unedited, and the file must stay the same to the byte: the characters
  // are translated for the screen only, never in the stored field.
  EXPECT_EQ(dir.read("kelvane.cfg"), before);
}

TEST(KelsetupKeys, OutsideUtf8EveryByteIsACharacter) {
  TempDir dir;
  Launcher launcher("C");
  TmuxSession setup(dir, launcher.path());
  ASSERT_TRUE(setup.waitFor("Alt-X Exit"));
  setup.keys({"M-g", "g"});
  ASSERT_TRUE(setup.waitFor("SysOp Name"));
  // The "ü" arrives as the bytes C3 BC, each a character here. BSpace removes BC, C3 stays, and
  // "yz" follows it, which gives the J C3 y z checked at the end.
  setup.type("Jü");
  setup.keys({"BSpace"});  // takes the last byte only
  setup.type("yz");
  // Waits for "yz" alone, so the test doesn't depend on how a lone C3 byte is drawn.
  ASSERT_TRUE(setup.waitFor("yz"));
  setup.keys({"Enter"});
  ASSERT_TRUE(setup.waitGone("SysOp Name"));
  setup.keys({"M-x"});
  EXPECT_EQ(setup.waitExit(), 0);
  MainConfig config;
  ASSERT_EQ(readMainConfig(config, dir.file("kelvane.cfg").c_str()), ConfigRead::ok);
  EXPECT_EQ(fieldText(config.sysopName), "J\xC3yz");
}
