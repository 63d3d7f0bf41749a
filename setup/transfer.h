// The transfer records of the option dialogs: the dialog's data-bearing
// controls in insertion order, packed (an input line of limit n takes n
// bytes, a box group 2), and their conversions from and to MainConfig.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/main_config.h"

#pragma pack(push, 1)
struct GeneralOptionsData {
  char sysopName[255];
  char utcOffset[255];
  char uueDepth[255];
};

struct PathNamesData {
  char scanFiles[255];
  char pktOutbound[255];
  char outbound[255];
};

struct LogOptionsData {
  char logFile[255];
  uint16_t logLevels;
};

struct MessageOptionsData {
  uint16_t updateLastread;
  char nonStandardFlags[255];
};

struct ScriptOptionsData {
  uint16_t keepAnswers;
  uint16_t afterDeleteMove;
};

struct PackingOptionsData {
  uint16_t insertIntl;
  uint16_t clearBeforePack;
  uint16_t setAfterPack;
};
#pragma pack(pop)

static_assert(sizeof(GeneralOptionsData) == 765);
static_assert(sizeof(PathNamesData) == 765);
static_assert(sizeof(LogOptionsData) == 257);
static_assert(offsetof(LogOptionsData, logLevels) == 255);
static_assert(sizeof(MessageOptionsData) == 257);
static_assert(sizeof(ScriptOptionsData) == 4);
static_assert(sizeof(PackingOptionsData) == 6);

GeneralOptionsData generalOptionsOf(const MainConfig& config);
void storeGeneralOptions(const GeneralOptionsData& data, MainConfig& config);
PathNamesData pathNamesOf(const MainConfig& config);
void storePathNames(const PathNamesData& data, MainConfig& config);
LogOptionsData logOptionsOf(const MainConfig& config);
void storeLogOptions(const LogOptionsData& data, MainConfig& config);
MessageOptionsData messageOptionsOf(const MainConfig& config);
void storeMessageOptions(const MessageOptionsData& data, MainConfig& config);
ScriptOptionsData scriptOptionsOf(const MainConfig& config);
void storeScriptOptions(const ScriptOptionsData& data, MainConfig& config);
PackingOptionsData packingOptionsOf(const MainConfig& config);
void storePackingOptions(const PackingOptionsData& data, MainConfig& config);

// The C library's reading of a decimal integer: leading blanks and one sign,
// digits up to the first other character, 0 without digits. Values beyond
// the range of int are held at its ends.
int decimalInteger(std::string_view text);

// The offset from UTC in its normal form: "+3" for 3 or +03, "0" for -0 or
// no number, "-5" for -5.
std::string utcNormalForm(std::string_view text);
