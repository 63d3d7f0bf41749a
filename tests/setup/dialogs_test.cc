// The dialogs built and fed events without a terminal: transfer records in
// insertion order, and the list editors' store and show.
#include <gtest/gtest.h>

#include <cstring>

#include "common/fields.h"
#include "setup/commands.h"
#include "setup/list_editors.h"
#include "setup/option_dialogs.h"
#include "setup/transfer.h"

namespace {
// Fills the dialog from data and reads it back. The result is preset to 0x5A, so a byte that
// getData leaves unwritten shows up as a difference. The size is asserted first because both calls
// take untyped pointers, and a larger dialog record would overrun the buffer.
template <typename Data>
void expectTransferRoundTrip(TDialog& dialog, const Data& data) {
  ASSERT_EQ(dialog.dataSize(), sizeof data);
  dialog.setData(&data);
  Data back;
  std::memset(&back, 0x5A, sizeof back);
  dialog.getData(&back);
  EXPECT_EQ(std::memcmp(&back, &data, sizeof data), 0) << dialog.title;
}

TEvent key(uint16_t code, uint8_t ch = 0) {
  TEvent event;
  event.what = evKeyDown;
  event.keyCode = code;
  event.charCode = ch;
  return event;
}

// Sends one key event per byte. The casts keep a byte above 0x7F from being sign-extended into the
// 16-bit key code.
void typeInto(TDialog& dialog, const std::string& text) {
  for (char c : text) {
    TEvent event = key(static_cast<uint8_t>(c), static_cast<uint8_t>(c));
    dialog.handleEvent(event);
  }
}

// Sends a key without a character and requires the dialog to consume it, which it shows by setting
// the event to evNothing.
void press(TDialog& dialog, uint16_t code) {
  TEvent event = key(code);
  dialog.handleEvent(event);
  EXPECT_EQ(event.what, evNothing);
}
}  // namespace

TEST(OptionDialogTransfer, RecordsFollowInsertionOrder) {
  MainConfig config = defaultMainConfig();
  setFieldText(config.scanFiles, std::string(kTextMax, 's'));
  setFieldText(config.pktOutbound, "/fido/pkt");
  setFieldText(config.outbound, "/fido/out");
  setFieldText(config.nonStandardFlags, "XA");
  // These masks have bits in both bytes, so a control that carried just the low byte would fail
  // the comparison.
  config.logLevels = 0xA5A5;
  config.setAfterPack = 0x1234;
  config.updateLastread = 1;
  expectTransferRoundTrip(*makeGeneralOptionsDialog(), generalOptionsOf(config));
  expectTransferRoundTrip(*makePathNamesDialog(), pathNamesOf(config));
  expectTransferRoundTrip(*makeLogOptionsDialog(), logOptionsOf(config));
  expectTransferRoundTrip(*makeMessageOptionsDialog(), messageOptionsOf(config));
  expectTransferRoundTrip(*makeScriptOptionsDialog(), scriptOptionsOf(config));
  expectTransferRoundTrip(*makePackingOptionsDialog(), packingOptionsOf(config));
}

TEST(OptionDialogTransfer, InputLineHoldsOneLessThanItsLimit) {
  auto dialog = makeGeneralOptionsDialog();
  dialog->focusFirst();
  GeneralOptionsData data{};
  dialog->setData(&data);
  // 300 keys are more than the field takes; the surplus must be refused without disturbing what
  // was typed before. The zeroed record makes the line start out empty.
  typeInto(*dialog, std::string(300, 'n'));
  dialog->getData(&data);
  EXPECT_EQ(fieldText(data.sysopName), std::string(kTextMax, 'n'));
}

TEST(ListEditorDialogs, TypedTextIsKeptAcrossInsert) {
  std::vector<ScriptEntry> scripts;
  ScriptListDialog dialog(scripts);
  ASSERT_EQ(scripts.size(), 1u);  // the empty entry the editor makes
  dialog.focusFirst();
  typeInto(dialog, "route.scr");
  // Insert has to store the visible text in the current entry before it moves on to the new one,
  // or "route.scr" would be lost.
  press(dialog, kbIns);
  typeInto(dialog, "second.scr");
  TEvent command;
  command.what = evCommand;
  command.command = cmListHome;  // the "~H~ome" button's command
  // Moving to the first entry stores "second.scr" too; the test reads the vector, not the input
  // line, so without a storing command the text would not be seen there.
  dialog.handleEvent(command);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(fieldText(scripts[0].scriptPath), "route.scr");
  EXPECT_EQ(fieldText(scripts[1].scriptPath), "second.scr");
}

TEST(ListEditorDialogs, StoreCopiesTheLimitAndKeepsTheRestOfTheField) {
  MainConfig config = defaultMainConfig();
  std::vector<AkaEntry> akas(1);
  // With no NUL in the field, the copy has to stop at the input line's limit rather than at the
  // end of a string.
  std::memset(akas[0].akaZone, 'z', sizeof akas[0].akaZone);  // no NUL at all
  setFieldText(akas[0].akaNet, "450");
  AkaListDialog dialog(akas, config);
  TEvent ok;
  ok.what = evCommand;
  ok.command = cmOK;
  dialog.handleEvent(ok);
  // Limit 6: five characters and the NUL come back, the other bytes stay.
  EXPECT_EQ(std::string(akas[0].akaZone, 7), std::string("zzzzz\0z", 7));
  EXPECT_EQ(akas[0].akaZone[254], 'z');
  EXPECT_EQ(fieldText(akas[0].akaNet), "450");
}

TEST(ListEditorDialogs, MainZoneIsReadAsANumber) {
  std::vector<DomainEntry> domains(1);
  domains[0].mainZone = 65;
  domains[0].isDefault = 1;
  DomainListDialog dialog(domains);
  dialog.focusFirst();
  for (int field = 0; field < 4; ++field) press(dialog, kbTab);  // to "Main Zone"
  // Typing replaces the loaded "65". The number is read up to the first character that is no
  // digit, so "2x" is stored as 2.
  typeInto(dialog, "2x");
  // Insert stores the entry being left and adds a second one; the default flag must come through
  // that store unchanged.
  press(dialog, kbIns);
  EXPECT_EQ(domains[0].mainZone, 2);
  EXPECT_EQ(domains[0].isDefault, 1);
  EXPECT_EQ(domains.size(), 2u);
}

TEST(ListEditorDialogs, FiveDigitNumbersSurviveOkAndTyping) {
  auto pressOk = [](TDialog& dialog) {
    TEvent ok;
    ok.what = evCommand;
    ok.command = cmOK;
    dialog.handleEvent(ok);
  };
  MainConfig config = defaultMainConfig();
  setFieldText(config.mainAddress, "12345:10001/1");
  std::vector<AkaEntry> akas(1);
  setFieldText(akas[0].akaZone, "12345");
  setFieldText(akas[0].akaNet, "10001");
  setFieldText(akas[0].akaAddress, "12345:10001/2");
  // Copies for a byte comparison: OK without typing must leave both the entry and the
  // configuration exactly as they were, including the bytes behind the texts.
  const std::vector<AkaEntry> akasBefore = akas;
  const MainConfig configBefore = config;
  {
    AkaListDialog dialog(akas, config);
    pressOk(dialog);
  }
  EXPECT_EQ(std::memcmp(akas.data(), akasBefore.data(), sizeof(AkaEntry)), 0);
  EXPECT_EQ(std::memcmp(&config, &configBefore, sizeof config), 0);

  // 65535 is the largest value a 16-bit zone can hold, and its five digits need an input line with
  // room for five characters and the NUL.
  for (uint16_t zone : {10000, 12345, 65535}) {
    std::vector<DomainEntry> domains(1);
    domains[0].mainZone = zone;
    DomainListDialog dialog(domains);
    pressOk(dialog);
    EXPECT_EQ(domains[0].mainZone, zone);
  }

  AkaListDialog dialog(akas, config);
  dialog.focusFirst();  // the main address
  press(dialog, kbTab);
  // The sixth digit is refused rather than pushing out an earlier one, so "65432" remains.
  typeInto(dialog, "654321");  // one digit too many
  press(dialog, kbTab);
  typeInto(dialog, "65535");
  pressOk(dialog);
  EXPECT_EQ(fieldText(akas[0].akaZone), "65432");
  EXPECT_EQ(fieldText(akas[0].akaNet), "65535");
}
