// kelvane.cfg: the 8-byte magic "KELVANE\0" and one 2060-byte MainConfig
// record, little-endian, laid out with natural alignment (hence the gaps).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

// The logLevels bits, one a log mark (kelsetup's Log Options); a mark the
// tracker does not know goes with unknownMark.
namespace LogLevel {
inline constexpr uint16_t error = 0x001;
inline constexpr uint16_t warning = 0x002;
inline constexpr uint16_t user = 0x004;
inline constexpr uint16_t netmail = 0x008;
inline constexpr uint16_t bso = 0x010;
inline constexpr uint16_t semaphore = 0x020;
inline constexpr uint16_t file = 0x040;
inline constexpr uint16_t debug = 0x080;
inline constexpr uint16_t external = 0x100;
inline constexpr uint16_t unknownMark = 0x200;
}  // namespace LogLevel

// The bits of clearBeforePack and setAfterPack: kelsetup's check boxes,
// one an attribute in the order of the attribute names (PVT ... URQ).
namespace AttributeBox {
inline constexpr uint16_t pvt = 1 << 0, cra = 1 << 1, rcv = 1 << 2, snt = 1 << 3, att = 1 << 4;
inline constexpr uint16_t trs = 1 << 5, orp = 1 << 6, ks = 1 << 7, loc = 1 << 8, hld = 1 << 9;
inline constexpr uint16_t frq = 1 << 10, rrq = 1 << 11, rrc = 1 << 12, arq = 1 << 13, urq = 1 << 14;
}  // namespace AttributeBox

// What the scripts do once DELETE or MOVE has closed the message ("After
// DELETE/MOVE do"), as the field stores it.
enum AfterDeleteMove : uint16_t {
  afterDeleteMoveNothing = 0,     // every script goes on
  afterDeleteMoveStopScript = 1,  // the script ends, the next ones start
  afterDeleteMoveStopAll = 2,     // no script runs any more for the message
};

#pragma pack(push, 1)
struct MainConfig {
  int32_t versionId;
  char scanFiles[255];
  char logFile[255];
  char mainAddress[255];
  char utcOffset[255];
  char outbound[255];
  uint8_t killAnswers;
  uint8_t insertIntl;
  char sysopName[255];
  uint16_t uueDepth;
  uint8_t updateLastread;
  char nonStandardFlags[255];
  uint16_t afterDeleteMove;  // an AfterDeleteMove
  uint16_t logLevels;
  char pktOutbound[255];
  uint8_t reserved1;
  uint16_t clearBeforePack;
  uint16_t setAfterPack;
  uint8_t reserved2[2];
};
#pragma pack(pop)

// Records are read and written as held in memory.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(MainConfig) == 2060);
static_assert(offsetof(MainConfig, scanFiles) == 4);
static_assert(offsetof(MainConfig, logFile) == 259);
static_assert(offsetof(MainConfig, mainAddress) == 514);
static_assert(offsetof(MainConfig, utcOffset) == 769);
static_assert(offsetof(MainConfig, outbound) == 1024);
static_assert(offsetof(MainConfig, killAnswers) == 1279);
static_assert(offsetof(MainConfig, insertIntl) == 1280);
static_assert(offsetof(MainConfig, sysopName) == 1281);
static_assert(offsetof(MainConfig, uueDepth) == 1536);
static_assert(offsetof(MainConfig, updateLastread) == 1538);
static_assert(offsetof(MainConfig, nonStandardFlags) == 1539);
static_assert(offsetof(MainConfig, afterDeleteMove) == 1794);
static_assert(offsetof(MainConfig, logLevels) == 1796);
static_assert(offsetof(MainConfig, pktOutbound) == 1798);
static_assert(offsetof(MainConfig, clearBeforePack) == 2054);
static_assert(offsetof(MainConfig, setAfterPack) == 2056);

inline constexpr const char* kConfigFileName = "kelvane.cfg";
inline constexpr char kConfigMagic[8] = {'K', 'E', 'L', 'V', 'A', 'N', 'E', '\0'};
inline constexpr size_t kConfigFileSize = sizeof kConfigMagic + sizeof(MainConfig);

// All zero but the values of a new configuration.
MainConfig defaultMainConfig();

enum class ConfigRead { ok, missing, unreadable, badMagic, badVersion };

// Reads kelvane.cfg from the current directory into config (zeroed first; a
// short record leaves zeros). badVersion still fills config. missing only
// when there is no such file; one that cannot be opened or read (a
// directory, no permission, an I/O error) is unreadable.
ConfigRead readMainConfig(MainConfig& config, const char* fileName = kConfigFileName);

// Tracker start-up: reads the file or prints the "Fatal : " line and ends
// the process with status 1 through exitRemovingBusy.
void readConfigFile(MainConfig& config);

// Setup program start-up: defaults when the file is missing, status 1 on an
// unreadable file ("Fatal : Can't read kelvane.cfg") or a bad magic, and a
// Y/N question (answered by askContinue) on a bad version.
void loadConfigFile(MainConfig& config, bool (*askContinue)());

// Writes magic and record exactly as held, through a temporary file renamed
// over the old one; false (old file untouched) when it cannot be written.
bool writeConfigFile(const MainConfig& config, const char* fileName = kConfigFileName);

// PACK masks: check-box bit i (0..14) to stored-message attribute bits,
// skipping the unnamed attribute bit 10.
uint16_t attributeMaskOfBoxes(uint16_t boxes);
