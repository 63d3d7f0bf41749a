/*
 * Runs the real kelsetup program in temporary directories and judges it by its console text, its
 * screen, its exit status and the files it leaves. Runs that must stop before the screen opens go
 * through runProgram; the others drive a Kelsetup session with keys and mouse clicks. A session
 * test prepares the directory first, waits for started() before sending keys, and reads the saved
 * files only after quit() or waitExit() has returned. Expected files are either built byte for
 * byte from a MainConfig or read back through the common readers and checked field by field. The
 * last two tests check that kelvane runs on the files written and that opening and accepting
 * dialogs alters nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/fields.h"
#include "tests/busy_fixture.h"
#include "tests/e2e/kelsetup_session.h"
#include "tests/e2e/support.h"

namespace {
// The expected file is the magic followed by the record's raw memory, so comparing with it also
// covers reserved fields and the bytes behind the end of a text, which a check field by field
// would miss.
std::string configBytes(const MainConfig& config) {
  return std::string(kConfigMagic, sizeof kConfigMagic) +
         std::string(reinterpret_cast<const char*>(&config), sizeof config);
}

// Uses EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. A failed read is therefore reported while the caller goes on.
MainConfig writtenConfig(const TempDir& dir) {
  MainConfig config;
  EXPECT_EQ(readMainConfig(config, dir.file("kelvane.cfg").c_str()), ConfigRead::ok);
  return config;
}

// The result of readListFile is not checked here, so callers assert the number of records before
// they index into the vector.
template <typename Record>
std::vector<Record> writtenList(const TempDir& dir, const char* name) {
  std::vector<Record> records;
  readListFile(dir.file(name).c_str(), records);
  return records;
}

// Lists every name in the directory, the busy flag included, so comparing the whole list also
// proves that no flag or other stray file stayed behind.
std::vector<std::string> filesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; without the sort the comparisons with fixed lists
  // could fail at random.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(KelsetupStart, BusyFlagLeavesEverythingAlone) {
  TempDir dir;
  // This flag text holds no process number, and such a flag counts as busy: it is neither removed
  // nor rewritten.
  dir.write("kelvane.bsy", "mine");
  RunResult run = runProgram(KELSETUP_BIN, dir);
  EXPECT_EQ(run.status, 0);
  // The message is the whole output, so the busy check comes before any of the Loading lines.
  EXPECT_EQ(run.console, "Kelvane is busy");
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"kelvane.bsy"});
  EXPECT_EQ(dir.read("kelvane.bsy"), "mine");
}

TEST(KelsetupStart, StaleBusyFlagIsRemovedLiveOneStands) {
  int dead = deadPid();
  TempDir dir;
  dir.write("kelvane.bsy", flagLine(dead));
  RunResult run = runProgram(KELSETUP_BIN, dir);
  EXPECT_EQ(run.status, 1);
  // Once the stale flag is gone the start goes on as usual, and ends only because runProgram
  // offers no terminal.
  EXPECT_EQ(run.console, "Removed stale kelvane.bsy of process " + std::to_string(dead) +
                             "\nLoading KELVANE.CFG...\nLoading KELVANE.MSK...\n"
                             "Loading KELVANE.DMN...\nFatal : Can't open the terminal\n");
  // The empty directory shows that kelsetup's own flag goes away on a fatal end as well.
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{});

  int alsoDead = deadPid();
  dir.write("kelvane.bsy", flagLine(alsoDead));
  {
    Kelsetup setup(dir);
    ASSERT_TRUE(setup.started());
    std::string own = dir.read("kelvane.bsy");  // "<pid> <host>\n" of kelsetup
    // The process number of kelsetup is not known here, so only the part from the space on is
    // compared: a space, the host and the newline.
    EXPECT_EQ(own.substr(own.find(' ')), " " + thisHost() + "\n");
    EXPECT_NE(own, flagLine(alsoDead));
    EXPECT_EQ(setup.quit(), 0);
  }
  EXPECT_FALSE(dir.exists("kelvane.bsy"));

  TempDir busy;
  // The test's own process is certain to be alive while kelsetup looks at the flag.
  busy.write("kelvane.bsy", flagLine(getpid()));
  run = runProgram(KELSETUP_BIN, busy);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "Kelvane is busy");
  EXPECT_EQ(busy.read("kelvane.bsy"), flagLine(getpid()));
}

TEST(KelsetupStart, BadMagicIsFatal) {
  TempDir dir;
  dir.write("kelvane.cfg", "KELVANEX");
  RunResult run = runProgram(KELSETUP_BIN, dir);
  EXPECT_EQ(run.status, 1);
  // The wrong magic stops the run at the first file: no line for KELVANE.MSK follows.
  EXPECT_EQ(
      run.console,
      "Loading KELVANE.CFG...\nFatal : File kelvane.cfg is not a Kelvane configuration file\n");
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"kelvane.cfg"});
}

TEST(KelsetupStart, WithoutATerminalNothingIsWritten) {
  TempDir dir;
  RunResult run = runProgram(KELSETUP_BIN, dir);
  EXPECT_EQ(run.status, 1);
  // The directory is empty, yet all three files are "loaded" without complaint: a missing file is
  // no error. The failure comes after loading and before anything is saved.
  EXPECT_EQ(run.console,
            "Loading KELVANE.CFG...\nLoading KELVANE.MSK...\nLoading KELVANE.DMN...\n"
            "Fatal : Can't open the terminal\n");
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{});
}

TEST(KelsetupStart, VersionQuestionTakesOneKey) {
  // A file with a right magic and no record behind it passes the magic check and fails the version
  // check, which asks instead of ending at once.
  const std::string magicOnly(kConfigMagic, sizeof kConfigMagic);
  {
    TempDir dir;
    dir.write("kelvane.cfg", magicOnly);
    Kelsetup setup(dir);
    ASSERT_TRUE(setup.waitFor("Fatal : Invalid Kelvane configuration version ID"));
    ASSERT_TRUE(setup.waitFor("Continue (Y/N) ?"));
    // No Enter follows: the single key is the answer.
    setup.type("n");
    EXPECT_EQ(setup.waitExit(), 1);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"kelvane.cfg"});
    // Refusing must leave the file as it was, without defaults filled in.
    EXPECT_EQ(dir.read("kelvane.cfg"), magicOnly);
  }
  {
    TempDir dir;
    dir.write("kelvane.cfg", magicOnly);
    Kelsetup setup(dir);
    ASSERT_TRUE(setup.waitFor("Continue (Y/N) ?"));
    setup.type("y");
    ASSERT_TRUE(setup.started());
    EXPECT_EQ(setup.quit(), 0);
    // Accepted as it was, so written back with its wrong version.
    EXPECT_EQ(dir.read("kelvane.cfg"), magicOnly + std::string(sizeof(MainConfig), '\0'));
  }
}

TEST(KelsetupShell, QuitAtOnceWritesDefaults) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  EXPECT_TRUE(dir.exists("kelvane.bsy"));
  EXPECT_EQ(setup.quit(), 0);
  EXPECT_EQ(dir.read("kelvane.cfg"), configBytes(defaultMainConfig()));
  // configBytes is built from the same struct as the program, so a changed layout would alter both
  // sides alike. The fixed size catches that.
  EXPECT_EQ(dir.read("kelvane.cfg").size(), 2068u);
  EXPECT_EQ(filesIn(dir),
            (std::vector<std::string>{"kelvane.aka", "kelvane.cfg", "kelvane.dmn", "kelvane.msk"}));
  // An empty list is written as a file of no bytes, so these three files exist but hold no header
  // or blank entry.
  EXPECT_EQ(dir.read("kelvane.msk"), "");
  EXPECT_EQ(dir.read("kelvane.dmn"), "");
  EXPECT_EQ(dir.read("kelvane.aka"), "");
  // Read after quitting, so the lines printed before the dialogs opened must still be on the
  // screen then.
  EXPECT_NE(setup.screen().find(
                "Loading KELVANE.CFG...\nLoading KELVANE.MSK...\nLoading KELVANE.DMN...\n"),
            std::string::npos);
}

TEST(KelsetupShell, MenuBarMenusAndStatusLine) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  // Lines count from 0, so the status line at 24 is the last of a 25-line screen.
  EXPECT_EQ(setup.line(0), "  General  Scripts  Packing  Help");
  EXPECT_EQ(setup.line(24), " Alt-X Exit  F1 Help  F10 Menu");

  struct Menu {
    std::vector<std::string> open;
    std::vector<std::string> items;
  };
  const Menu menus[] = {
      {{"F10"},
       {"General Options", "Address Maintenance", "Path and file Names", "Log Options",
        "Message Options", "Quit", "Alt-X"}},
      {{"M-s"}, {"Script Options", "Scripts"}},
      {{"M-p"}, {"Packing Options", "Domains and Outbounds"}},
      {{"M-h"}, {"About", "Contents", "Index", "Ctrl-F1"}},
  };
  for (const Menu& menu : menus) {
    setup.keys(menu.open);
    for (const std::string& item : menu.items) EXPECT_TRUE(setup.waitFor(item)) << item;
    // The first item serves as the sign that the menu is gone, so the next menu's keys are not
    // sent into one still open.
    ASSERT_TRUE(setup.close("Escape", menu.items[0]));
  }
  // Arrows move between menus; Enter takes the lit item.
  setup.keys({"F10", "Right", "Right", "Down", "Enter"});
  // F10 opens General, two Rights lead to Packing, and Down passes "Packing Options" to light
  // "Domains and Outbounds", whose dialog has this label.
  EXPECT_TRUE(setup.waitFor("Zones In Domain"));
  ASSERT_TRUE(setup.close("Escape", "Zones In Domain"));
  EXPECT_EQ(setup.quit(), 0);
}

TEST(KelsetupShell, HelpMessageAndAboutBox) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  const std::string help = "No help available in this version.";
  // The last entry presses F1 inside the General Options dialog, which stays open below the
  // message and has to be closed after the loop.
  const std::vector<std::vector<std::string>> askers = {
      {"F1"}, {"M-h", "c"}, {"M-h", "i"}, {"C-F1"}, {"M-g", "g", "F1"}};
  for (const auto& keys : askers) {
    setup.keys(keys);
    EXPECT_TRUE(setup.waitFor(help)) << keys[0];
    EXPECT_TRUE(setup.waitFor("Information"));
    ASSERT_TRUE(setup.close("Enter", help));
  }
  ASSERT_TRUE(setup.close("Escape", "SysOp Name"));  // the dialog F1 was pressed in

  for (const char* closer : {"Enter", "Escape", "o"}) {
    ASSERT_TRUE(setup.open("M-h", "a", "Kelvane 3.06"));
    EXPECT_TRUE(setup.waitFor("About"));
    EXPECT_TRUE(setup.waitFor("Ok"));
    ASSERT_TRUE(setup.close(closer, "Kelvane 3.06")) << closer;
  }
  EXPECT_EQ(setup.quit(), 0);
  EXPECT_EQ(dir.read("kelvane.cfg"), configBytes(defaultMainConfig()));
}

TEST(KelsetupShell, MouseOpensMenusPressesButtonsAndQuits) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  // Clicks give column and row, both from 0: in the menu bar "Help" starts at column 29. The
  // positions depend on the screen size and layout, so moving a menu or dialog means changing
  // them.
  setup.click(29, 0);  // "Help"
  ASSERT_TRUE(setup.waitFor("Contents"));
  setup.click(30, 2);  // "About"
  ASSERT_TRUE(setup.waitFor("Kelvane 3.06"));
  setup.click(38, 15);  // its "Ok", the dialog being centred on the desktop
  ASSERT_TRUE(setup.waitGone("Kelvane 3.06"));

  setup.click(3, 0);  // "General"
  ASSERT_TRUE(setup.waitFor("Message Options"));
  setup.click(4, 6);  // "Message Options"
  ASSERT_TRUE(setup.waitFor("Update lastread"));
  setup.click(33, 10);  // the "Update lastread" box, line 2 of the dialog at (13, 8)
  ASSERT_TRUE(setup.waitFor("[X] Update lastread"));
  setup.click(35, 15);  // "Ok"
  ASSERT_TRUE(setup.waitGone("Update lastread"));

  ASSERT_TRUE(setup.open("M-g", "g", "SysOp Name"));
  setup.type("Changed");
  setup.click(23, 7);  // the close box cancels
  ASSERT_TRUE(setup.waitGone("SysOp Name"));

  setup.click(3, 24);  // "Alt-X Exit"
  EXPECT_EQ(setup.waitExit(), 0);
  // Only the ticked box differs from the defaults, so the comparison also proves that "Changed",
  // typed before the close box was clicked, was dropped.
  MainConfig expected = defaultMainConfig();
  expected.updateLastread = 1;
  EXPECT_EQ(dir.read("kelvane.cfg"), configBytes(expected));
}

TEST(KelsetupShell, FileThatCannotBeReplacedIsReported) {
  TempDir dir;
  // Read as missing, but the directory it leads into does not exist.
  ASSERT_EQ(symlink("gone/kelvane.aka", dir.file("kelvane.aka").c_str()), 0);
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  EXPECT_EQ(setup.quit(), 1);
  EXPECT_NE(setup.screen().find("Can't write kelvane.aka\n[exit 1]"), std::string::npos);
  // One file that fails does not keep the others from being written, though the exit status is 1.
  EXPECT_EQ(dir.read("kelvane.cfg"), configBytes(defaultMainConfig()));
  EXPECT_FALSE(dir.exists("gone"));
  // The dangling link still stands under its own name, so kelvane.aka is listed although it leads
  // nowhere.
  EXPECT_EQ(filesIn(dir),
            (std::vector<std::string>{"kelvane.aka", "kelvane.cfg", "kelvane.dmn", "kelvane.msk"}));
}

TEST(OptionDialogs, OpenWithTitlesLabelsAndBoxes) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  struct Dialog {
    std::string menu, item;
    std::vector<std::string> shows;
  };
  const Dialog dialogs[] = {
      {"M-g", "g", {" General Options ", "SysOp Name", "SysOp", "UTC", "+3", "UUE Depth", "Ok"}},
      {"M-g", "p", {" Path And File Names ", "Scan Files", "*.msg", "PKT Outbound", "Outbound"}},
      {"M-g",
       "l",
       {" Log Options ", "Log File", "kelvane.log", "[X] Error    [X] BSO        [X] External",
        "[X] Warning  [X] Semaphore  [ ] Unknown", "[X] User     [X] File",
        "[X] Netmail  [ ] Debug"}},
      {"M-g", "m", {" Message Options ", "[ ] Update lastread", "Non Standart Flags"}},
      {"M-s",
       "o",
       {" Script Options ", "[X] Keep Kelvane Answers", "┌── After DELETE/MOVE do ─┐",
        "( ) Nothing", "( ) Stop Current Script", "(•) Stop All Scripts",
        "└─────────────────────────┘"}},
      {"M-p",
       "p",
       {" Packing Options ", "[X] Insert INTL Kludge", "┌─ Clear before PACK ───────┐",
        "┌─ Set after PACK ──────────┐",
        "│ [ ] PVT  [X] TRS  [X] FRQ │ │ [ ] PVT  [ ] TRS  [ ] FRQ │",
        "│ [ ] ATT  [X] HLD  [X] URQ │ │ [ ] ATT  [ ] HLD  [ ] URQ │"}},
  };
  // The boxes and buttons shown are those of the default record, as the directory holds no
  // configuration; a changed default needs a change in this table.
  for (const Dialog& dialog : dialogs) {
    ASSERT_TRUE(setup.open(dialog.menu, dialog.item, dialog.shows[0])) << dialog.shows[0];
    for (const std::string& text : dialog.shows) EXPECT_TRUE(setup.waitFor(text)) << text;
    ASSERT_TRUE(setup.close("Escape", dialog.shows[0]));
  }
  EXPECT_EQ(setup.quit(), 0);
}

TEST(OptionDialogs, GeneralOptionsNormalForms) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  // Each case changes one field, accepts the dialog and opens it again, because the normal form
  // appears only once the text has gone through the record.
  struct Case {
    std::vector<std::string> toField;  // keys from the first control
    std::string typed;
    std::string label;
    std::string shown;  // on reopening
  };
  // Typing replaces the field's old text: "-5" after a "0" gives "-5", not "0-5". Numbers are read
  // up to the first character that does not fit, so " 7x" becomes "+7" and "abc" becomes "0". DC
  // empties the field still holding "12", and empty reads as 0.
  const Case cases[] = {
      {{"Tab"}, "3", "UTC", "+3"},
      {{"Tab"}, "+03", "UTC", "+3"},
      {{"Tab"}, "0", "UTC", "0"},
      {{"Tab"}, "-0", "UTC", "0"},
      {{"Tab"}, "-5", "UTC", "-5"},
      {{"Tab"}, "abc", "UTC", "0"},
      {{"Tab"}, " 7x", "UTC", "+7"},
      {{"Tab", "Tab"}, "12abc", "UUE Depth", "12"},
      {{"Tab", "Tab", "DC"}, "", "UUE Depth", "0"},
      {{}, "Node Operator", "SysOp Name", "Node Operator"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(setup.open("M-g", "g", "SysOp Name"));
    if (!c.toField.empty()) setup.keys(c.toField);
    if (!c.typed.empty()) setup.type(c.typed);
    ASSERT_TRUE(setup.close("Enter", "SysOp Name"));
    ASSERT_TRUE(setup.open("M-g", "g", "SysOp Name"));
    EXPECT_EQ(setup.field(c.label), c.shown) << c.typed;
    ASSERT_TRUE(setup.close("Escape", "SysOp Name"));
  }
  EXPECT_EQ(setup.quit(), 0);
  // The cases share one session, so the file holds the last value given to each field: "+7" from "
  // 7x", and 0 from the emptied depth.
  MainConfig config = writtenConfig(dir);
  EXPECT_EQ(fieldText(config.utcOffset), "+7");
  EXPECT_EQ(config.uueDepth, 0);
  EXPECT_EQ(fieldText(config.sysopName), "Node Operator");
}

TEST(OptionDialogs, BoxesStoreTheirBits) {
  TempDir dir;
  MainConfig start = defaultMainConfig();
  // Starting from an empty mask leaves the one box ticked below as the only bit in the result.
  start.clearBeforePack = 0;
  writeConfig(dir, start);
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());

  // Log Options: switch every box over, leaving Debug and Unknown alone on.
  ASSERT_TRUE(setup.open("M-g", "l", "Log File"));
  setup.keys({"Tab", "Space"});
  // The first box was switched before the loop, so nine more steps make ten boxes in all.
  for (int box = 1; box < 10; ++box) setup.keys({"Down", "Space"});
  ASSERT_TRUE(setup.waitFor("[ ] Error    [ ] BSO        [ ] External"));
  ASSERT_TRUE(setup.close("Enter", "Log File"));

  // Packing Options: FRQ, third column of the first line, in the clear mask.
  ASSERT_TRUE(setup.open("M-p", "p", "Insert INTL Kludge"));
  // Space switches the INTL box, Tab enters the clear group at PVT, and two Rights pass TRS to
  // reach FRQ.
  setup.keys({"Space", "Tab", "Right", "Right", "Space"});
  ASSERT_TRUE(setup.waitFor("│ [ ] PVT  [ ] TRS  [X] FRQ │"));
  ASSERT_TRUE(setup.close("Enter", "Insert INTL Kludge"));

  // Script Options: the inverted box, and the second radio button.
  ASSERT_TRUE(setup.open("M-s", "o", "Keep Kelvane Answers"));
  // Up moves from the default third button, "Stop All Scripts", to the second and selects it
  // without Space.
  setup.keys({"Space", "Tab", "Up"});
  ASSERT_TRUE(setup.waitFor("(•) Stop Current Script"));
  ASSERT_TRUE(setup.close("Enter", "Keep Kelvane Answers"));

  EXPECT_EQ(setup.quit(), 0);
  MainConfig config = writtenConfig(dir);
  // Two bits remain, 0x0200 and 0x0080, for the two boxes that were off by default.
  EXPECT_EQ(config.logLevels, 0x0280);
  EXPECT_EQ(config.clearBeforePack, 0x0400);
  EXPECT_EQ(config.insertIntl, 0);
  // The box says "Keep" while the field says kill, so clearing the box stores 1.
  EXPECT_EQ(config.killAnswers, 1);
  // The buttons count from 0, so the second one is stored as 1.
  EXPECT_EQ(config.afterDeleteMove, 1);
}

TEST(OptionDialogs, TextsAsTypedAndEscapeKeepsTheRecord) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  ASSERT_TRUE(setup.open("M-g", "p", "Scan Files"));
  setup.type("/fido/netmail/*.msg");
  setup.keys({"Tab"});
  setup.type("/fido/pkt");
  setup.keys({"Tab"});
  setup.type("/fido/out");
  ASSERT_TRUE(setup.close("Enter", "Scan Files"));

  ASSERT_TRUE(setup.open("M-g", "m", "Non Standart Flags"));
  // The first control is the "Update lastread" box; Tab passes it to reach the text.
  setup.keys({"Tab"});
  setup.type("XA,XB");
  ASSERT_TRUE(setup.close("Enter", "Non Standart Flags"));

  // Esc after edits in every kind of control leaves the record alone.
  ASSERT_TRUE(setup.open("M-g", "g", "SysOp Name"));
  setup.type("Nobody");
  setup.keys({"Tab"});
  setup.type("-9");
  ASSERT_TRUE(setup.close("Escape", "SysOp Name"));
  ASSERT_TRUE(setup.open("M-g", "l", "Log File"));
  setup.type("other.log");
  setup.keys({"Tab", "Space"});
  ASSERT_TRUE(setup.close("Escape", "Log File"));
  ASSERT_TRUE(setup.open("M-s", "o", "Keep Kelvane Answers"));
  setup.keys({"Space"});
  ASSERT_TRUE(setup.close("Escape", "Keep Kelvane Answers"));

  EXPECT_EQ(setup.quit(), 0);
  MainConfig expected = defaultMainConfig();
  setFieldText(expected.scanFiles, "/fido/netmail/*.msg");
  setFieldText(expected.pktOutbound, "/fido/pkt");
  setFieldText(expected.outbound, "/fido/out");
  setFieldText(expected.nonStandardFlags, "XA,XB");
  // The whole file is compared, so any trace of the three cancelled dialogs would show.
  EXPECT_EQ(dir.read("kelvane.cfg"), configBytes(expected));
}

TEST(ListEditors, ScriptEditorOperations) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  // The list is empty, yet the editor opens on one blank entry, counted as 1/1.
  ASSERT_TRUE(setup.open("M-s", "s", "1/1"));
  EXPECT_EQ(setup.field("Script"), "");
  setup.type("first.scr");
  setup.keys({"IC"});
  ASSERT_TRUE(setup.waitFor("2/2"));
  setup.type("second.scr");
  setup.keys({"IC"});
  ASSERT_TRUE(setup.waitFor("3/3"));
  EXPECT_EQ(setup.field("Script"), "");
  setup.type("third.scr");
  setup.keys({"Home"});
  ASSERT_TRUE(setup.waitFor("1/3"));
  EXPECT_EQ(setup.field("Script"), "first.scr");  // typed text kept across Ins
  // Deleting closes the gap: the entry that followed, "second.scr", takes position 1 and the count
  // drops from 3 to 2.
  setup.keys({"DC"});
  ASSERT_TRUE(setup.waitFor("1/2"));
  EXPECT_EQ(setup.field("Script"), "second.scr");
  setup.keys({"Left"});  // at the first entry: nothing moves
  setup.keys({"Right"});
  ASSERT_TRUE(setup.waitFor("2/2"));
  EXPECT_EQ(setup.field("Script"), "third.scr");
  // Already at 2/2, so neither key moves on; the "<-" button then steps back to 1/2.
  setup.keys({"Right", "End"});
  setup.keys({"M-<"});  // the "<-" button by its hot key
  ASSERT_TRUE(setup.waitFor("1/2"));
  ASSERT_TRUE(setup.close("Enter", "1/2"));
  EXPECT_EQ(setup.quit(), 0);
  std::vector<ScriptEntry> scripts = writtenList<ScriptEntry>(dir, "kelvane.msk");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(fieldText(scripts[0].scriptPath), "second.scr");
  EXPECT_EQ(fieldText(scripts[1].scriptPath), "third.scr");
}

TEST(ListEditors, CountAndListOutliveTheDialog) {
  TempDir dir;
  writeScripts(dir, {"a.scr", "b.scr", "c.scr", "d.scr", "e.scr"});
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  ASSERT_TRUE(setup.open("M-s", "s", "1/5"));
  setup.keys({"Right", "Right"});
  ASSERT_TRUE(setup.waitFor("3/5"));
  EXPECT_EQ(setup.field("Script"), "c.scr");
  ASSERT_TRUE(setup.close("Enter", "3/5"));
  // Opening again starts at the first entry, not at the third where the dialog was left.
  ASSERT_TRUE(setup.open("M-s", "s", "1/5"));
  EXPECT_EQ(setup.field("Script"), "a.scr");

  // Esc drops only the edits since the last operation.
  setup.type("x.scr");
  // Moving to another entry stores the text typed so far, which is why "x.scr" outlives the Escape
  // below.
  setup.keys({"Right"});
  ASSERT_TRUE(setup.waitFor("2/5"));
  setup.type("y.scr");
  ASSERT_TRUE(setup.close("Escape", "2/5"));
  EXPECT_EQ(setup.quit(), 0);
  std::vector<ScriptEntry> scripts = writtenList<ScriptEntry>(dir, "kelvane.msk");
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_EQ(fieldText(scripts[0].scriptPath), "x.scr");
  // "y.scr" was typed after the last move, so Escape dropped it and entry 2 keeps its old text.
  EXPECT_EQ(fieldText(scripts[1].scriptPath), "b.scr");
}

TEST(ListEditors, DomainEditor) {
  {
    TempDir dir;
    Kelsetup setup(dir);
    ASSERT_TRUE(setup.started());
    ASSERT_TRUE(setup.open("M-p", "d", "Zones In Domain"));
    EXPECT_TRUE(setup.waitFor("1/1"));
    ASSERT_TRUE(setup.close("Escape", "Zones In Domain"));
    EXPECT_EQ(setup.quit(), 0);
    // Merely opening the editor puts a blank entry into the empty list, and Escape does not take
    // it out: the file holds 770 zero bytes instead of none.
    EXPECT_EQ(dir.read("kelvane.dmn"), std::string(770, '\0'));
  }
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  ASSERT_TRUE(setup.open("M-p", "d", "Zones In Domain"));
  setup.type("@fidonet");
  setup.keys({"DC"});  // the only entry stays, as typed
  ASSERT_TRUE(setup.waitFor("1/1"));
  EXPECT_EQ(setup.field("Name"), "@fidonet");
  setup.keys({"Tab"});
  setup.type("/fido/out");
  // Ticks "Default", then "Have Main Zone", and ends in the "Main Zone" field.
  setup.keys({"Tab", "Space", "Tab", "Space", "Tab"});
  setup.type("65");
  setup.keys({"Tab"});
  setup.type("1,2,3");
  ASSERT_TRUE(setup.close("Enter", "Zones In Domain"));
  ASSERT_TRUE(setup.open("M-p", "d", "Zones In Domain"));
  EXPECT_EQ(setup.field("Main Zone"), "65");
  EXPECT_TRUE(setup.waitFor("[X] Default"));
  EXPECT_TRUE(setup.waitFor("[X] Have Main Zone"));
  // Four Tabs lead from "Name" past the outbound and the two boxes to "Main Zone", where "2x" is
  // stored as 2.
  setup.keys({"Tab", "Tab", "Tab", "Tab"});
  setup.type("2x");
  ASSERT_TRUE(setup.close("Enter", "Zones In Domain"));
  EXPECT_EQ(setup.quit(), 0);
  std::vector<DomainEntry> domains = writtenList<DomainEntry>(dir, "kelvane.dmn");
  ASSERT_EQ(domains.size(), 1u);
  EXPECT_EQ(fieldText(domains[0].domainName), "@fidonet");
  EXPECT_EQ(fieldText(domains[0].domainOutbound), "/fido/out");
  EXPECT_EQ(domains[0].isDefault, 1);
  EXPECT_EQ(domains[0].hasMainZone, 1);
  EXPECT_EQ(domains[0].mainZone, 2);
  EXPECT_EQ(fieldText(domains[0].zonesInDomain), "1,2,3");
}

TEST(ListEditors, AkaEditorWithMainAddress) {
  TempDir dir;
  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  ASSERT_TRUE(setup.open("M-g", "a", "Main Network Address"));
  EXPECT_TRUE(setup.waitFor("1/1"));
  EXPECT_TRUE(setup.waitFor("┌─ AKA ─"));
  setup.type("2:450/1");
  setup.keys({"Tab"});
  setup.type("2");
  setup.keys({"Tab"});
  setup.type("450");
  setup.keys({"Tab"});
  setup.type("2:450/12");
  setup.keys({"IC"});
  ASSERT_TRUE(setup.waitFor("2/2"));
  // Ins leaves the cursor in the address field, the last one typed in, so two steps back reach the
  // zone.
  setup.keys({"BTab", "BTab"});
  setup.type("2");  // no net: not written
  setup.keys({"Tab", "Tab"});
  setup.type("2:451/1");
  ASSERT_TRUE(setup.close("Enter", "Main Network Address"));
  EXPECT_EQ(setup.quit(), 0);
  // The main address is edited in this dialog but belongs to kelvane.cfg, not to the list in
  // kelvane.aka.
  EXPECT_EQ(fieldText(writtenConfig(dir).mainAddress), "2:450/1");
  std::vector<AkaEntry> akas = writtenList<AkaEntry>(dir, "kelvane.aka");
  // The second entry has a zone and an address but an empty net, so it is left out when the list
  // is written.
  ASSERT_EQ(akas.size(), 1u);
  EXPECT_EQ(fieldText(akas[0].akaZone), "2");
  EXPECT_EQ(fieldText(akas[0].akaNet), "450");
  EXPECT_EQ(fieldText(akas[0].akaAddress), "2:450/12");
}

TEST(KelsetupInterop, TrackerAcceptsWhatSetupWrites) {
  TempDir dir;
  {
    Kelsetup setup(dir);
    ASSERT_TRUE(setup.started());
    ASSERT_TRUE(setup.open("M-g", "a", "Main Network Address"));
    setup.type("2:450/1");
    ASSERT_TRUE(setup.close("Enter", "Main Network Address"));
    ASSERT_TRUE(setup.open("M-p", "d", "Zones In Domain"));
    setup.type("@fidonet");
    setup.keys({"Tab"});
    setup.type(dir.file("outbound"));
    setup.keys({"Tab", "Space"});
    ASSERT_TRUE(setup.close("Enter", "Zones In Domain"));
    EXPECT_EQ(setup.quit(), 0);
  }
  // The entry carries the same 2, 450 and 1 as the main address typed above.
  writeNodeIndex(dir, {{2, 450, 1, 0}});
  RunResult run = runKelvane(dir);
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.console.find("Fatal"), std::string::npos) << run.console;
}

TEST(KelsetupInterop, EveryDialogLeftWithOkChangesNoByte) {
  TempDir dir;
  MainConfig config = defaultMainConfig();
  setFieldText(config.scanFiles, "/fido/in/" + std::string(241, 'n') + ".msg");  // 254 characters
  setFieldText(config.logFile, "/var/log/kelvane.log");
  setFieldText(config.mainAddress, "2:450/1");
  setFieldText(config.utcOffset, "-5");
  setFieldText(config.outbound, "/fido/out");
  config.killAnswers = 1;
  config.insertIntl = 0;
  setFieldText(config.sysopName, "Node Operator");
  config.uueDepth = 40;
  config.updateLastread = 1;
  setFieldText(config.nonStandardFlags, "XA,XB");
  config.afterDeleteMove = 1;
  // Has 14 bits set while the dialog has only ten boxes, so bits without a box must come through
  // an accepted dialog too.
  config.logLevels = 0xFCFF;
  setFieldText(config.pktOutbound, "/fido/pkt");
  // No dialog shows the reserved fields; values other than zero reveal a save that rebuilds the
  // record instead of editing it.
  config.reserved1 = 0x55;
  config.clearBeforePack = 0x1234;
  config.setAfterPack = 0x0101;
  config.reserved2[0] = 0xAA;
  config.reserved2[1] = 0xBB;
  // Makes sure the long text went in whole: 9 characters of path, 241 of "n" and 4 of ".msg" are
  // 254.
  ASSERT_EQ(std::strlen(config.scanFiles), 254u);
  writeConfig(dir, config);
  writeScripts(dir, {"one.scr", "two.scr"});
  DomainEntry other = defaultDomain("/fido/other");
  other.reserved = 7;
  writeDomains(dir, {defaultDomain("/fido/out"), other});
  AkaEntry aka{};
  setFieldText(aka.akaZone, "2");
  setFieldText(aka.akaNet, "451");
  setFieldText(aka.akaAddress, "2:451/10");
  // Two equal entries, so dropping duplicates would show as a change.
  ASSERT_TRUE(writeListFile(dir.file("kelvane.aka").c_str(), std::vector<AkaEntry>{aka, aka}));
  std::vector<std::string> before;
  for (const char* name : {"kelvane.cfg", "kelvane.msk", "kelvane.dmn", "kelvane.aka"})
    before.push_back(dir.read(name));

  Kelsetup setup(dir);
  ASSERT_TRUE(setup.started());
  // " Script " keeps its blanks because "Script" alone also matches "Scripts" in the menu bar,
  // which is there without the dialog.
  const std::vector<std::vector<std::string>> dialogs = {
      {"M-g", "g", "SysOp Name"},         {"M-g", "a", "Main Network Address"},
      {"M-g", "p", "Scan Files"},         {"M-g", "l", "Log File"},
      {"M-g", "m", "Non Standart Flags"}, {"M-s", "o", "Keep Kelvane Answers"},
      {"M-s", "s", " Script "},           {"M-p", "p", "Insert INTL Kludge"},
      {"M-p", "d", "Zones In Domain"},
  };
  for (const auto& dialog : dialogs) {
    ASSERT_TRUE(setup.open(dialog[0], dialog[1], dialog[2])) << dialog[2];
    ASSERT_TRUE(setup.close("Enter", dialog[2])) << dialog[2];
  }
  EXPECT_EQ(setup.quit(), 0);
  std::vector<std::string> after;
  for (const char* name : {"kelvane.cfg", "kelvane.msk", "kelvane.dmn", "kelvane.aka"})
    after.push_back(dir.read(name));
  EXPECT_EQ(after, before);
}
