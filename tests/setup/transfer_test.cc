#include "setup/transfer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/fields.h"

TEST(Transfer, UtcOffsetNormalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"3", "+3"},
      {"+03", "+3"},
      {"0", "0"},
      {"-0", "0"},
      {"-5", "-5"},
      {"abc", "0"},
      {"", "0"},
      {"  +12h", "+12"},
      {"- 4", "0"},
      {"+-4", "0"},
      {"99999999999", "+2147483647"},
  };
  for (const auto& [typed, stored] : cases) {
    EXPECT_EQ(utcNormalForm(typed), stored) << typed;
    GeneralOptionsData data = generalOptionsOf(defaultMainConfig());
    setFieldText(data.utcOffset, typed);
    MainConfig config = defaultMainConfig();
    storeGeneralOptions(data, config);
    EXPECT_EQ(fieldText(config.utcOffset), stored) << typed;
  }
}

TEST(Transfer, UueDepthIsShownAndParsed) {
  MainConfig config = defaultMainConfig();
  config.uueDepth = 65535;
  GeneralOptionsData data = generalOptionsOf(config);
  EXPECT_EQ(fieldText(data.uueDepth), "65535");
  EXPECT_EQ(fieldText(data.sysopName), "SysOp");
  EXPECT_EQ(fieldText(data.utcOffset), "+3");  // shown as stored

  const std::pair<const char*, uint16_t> cases[] = {{"12abc", 12}, {"", 0},      {"x", 0},
                                                    {" 7", 7},     {"65536", 0}, {"-1", 65535}};
  for (const auto& [typed, stored] : cases) {
    setFieldText(data.uueDepth, typed);
    storeGeneralOptions(data, config);
    EXPECT_EQ(config.uueDepth, stored) << typed;
  }
}

TEST(Transfer, TextFieldsTravelWithAllTheirBytes) {
  MainConfig config = defaultMainConfig();
  std::string longest(kTextMax, 'p');
  setFieldText(config.scanFiles, longest);
  setFieldText(config.nonStandardFlags, "XA,XB");
  PathNamesData paths = pathNamesOf(config);
  EXPECT_EQ(std::memcmp(paths.scanFiles, config.scanFiles, 255), 0);
  MainConfig back = defaultMainConfig();
  storePathNames(paths, back);
  EXPECT_EQ(fieldText(back.scanFiles), longest);

  MessageOptionsData message = messageOptionsOf(config);
  storeMessageOptions(message, back);
  EXPECT_EQ(fieldText(back.nonStandardFlags), "XA,XB");
}

TEST(Transfer, BoxGroupsAndFlags) {
  MainConfig config = defaultMainConfig();
  config.logLevels = 0xFC7F;
  LogOptionsData log = logOptionsOf(config);
  EXPECT_EQ(log.logLevels, 0xFC7F);
  // Bit 7 is clear in 0xFC7F, so the exclusive-or sets it and gives 0xFCFF.
  log.logLevels ^= 0x0080;  // Debug
  storeLogOptions(log, config);
  EXPECT_EQ(config.logLevels, 0xFCFF);  // bits 10 to 15 carried through

  // An 8-bit flag is the group's value widened; its low byte comes back.
  config.updateLastread = 1;
  EXPECT_EQ(messageOptionsOf(config).updateLastread, 1);
  MessageOptionsData message = messageOptionsOf(config);
  // The low byte of 0x0100 is 0, so the flag ends up cleared although the group's value is not
  // zero.
  message.updateLastread = 0x0100;
  storeMessageOptions(message, config);
  EXPECT_EQ(config.updateLastread, 0);

  PackingOptionsData packing = packingOptionsOf(defaultMainConfig());
  EXPECT_EQ(packing.insertIntl, 1);
  EXPECT_EQ(packing.clearBeforePack, 0x47EC);
  packing.insertIntl = 0;
  // This bit lies in the high byte; the mask must be stored as 16 bits to keep it.
  packing.clearBeforePack = 0x0400;  // FRQ alone
  packing.setAfterPack = 0x0001;
  storePackingOptions(packing, config);
  EXPECT_EQ(config.insertIntl, 0);
  EXPECT_EQ(config.clearBeforePack, 0x0400);
  EXPECT_EQ(config.setAfterPack, 0x0001);
}

TEST(Transfer, KeepAnswersIsKillAnswersInverted) {
  MainConfig config = defaultMainConfig();
  EXPECT_EQ(scriptOptionsOf(config).keepAnswers, 1);
  EXPECT_EQ(scriptOptionsOf(config).afterDeleteMove, 2);
  // A nonzero value other than 1 also counts as set, so 7 is shown as keepAnswers 0. Storing 0
  // back writes 1.
  config.killAnswers = 7;
  EXPECT_EQ(scriptOptionsOf(config).keepAnswers, 0);

  storeScriptOptions(ScriptOptionsData{0, 1}, config);
  EXPECT_EQ(config.killAnswers, 1);
  EXPECT_EQ(config.afterDeleteMove, 1);
  storeScriptOptions(ScriptOptionsData{1, 0}, config);
  EXPECT_EQ(config.killAnswers, 0);
  EXPECT_EQ(config.afterDeleteMove, 0);
}
