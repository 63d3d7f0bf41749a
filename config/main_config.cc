/*
 * Reads, checks and writes the configuration record, and decides at start-up what a bad file
 * means. readMainConfig only reports a ConfigRead result; readConfigFile ends the process on
 * anything but ok, while loadConfigFile falls back to defaults for a missing file and lets the
 * operator accept a wrong version. The record goes to and from disk as raw bytes, so its layout in
 * memory is the file format.
 */
#include "config/main_config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/busy.h"
#include "common/exit_status.h"
#include "common/fields.h"
#include "config/replace_file.h"

MainConfig defaultMainConfig() {
  MainConfig config;
  // The whole record is later written as it stands, so the reserved bytes and unset fields must
  // hold zeros, not stack contents.
  std::memset(&config, 0, sizeof config);
  // The one version readMainConfig accepts.
  config.versionId = 1;
  setFieldText(config.scanFiles, "*.msg");
  setFieldText(config.logFile, "kelvane.log");
  setFieldText(config.utcOffset, "+3");
  setFieldText(config.sysopName, "SysOp");
  config.insertIntl = 1;
  config.uueDepth = 5;
  config.afterDeleteMove = afterDeleteMoveStopAll;
  // All marks but debug and unknownMark are on.
  config.logLevels = LogLevel::error | LogLevel::warning | LogLevel::user | LogLevel::netmail |
                     LogLevel::bso | LogLevel::semaphore | LogLevel::file | LogLevel::external;
  // These are check-box bits, not message attribute bits; attributeMaskOfBoxes converts between
  // the two.
  config.clearBeforePack = AttributeBox::rcv | AttributeBox::snt | AttributeBox::trs |
                           AttributeBox::orp | AttributeBox::ks | AttributeBox::loc |
                           AttributeBox::hld | AttributeBox::frq | AttributeBox::urq;
  return config;
}

ConfigRead readMainConfig(MainConfig& config, const char* fileName) {
  std::memset(&config, 0, sizeof config);
  FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return errno == ENOENT ? ConfigRead::missing : ConfigRead::unreadable;
  char magic[sizeof kConfigMagic] = {};
  size_t got = std::fread(magic, 1, sizeof magic, file);
  // The record is read only after the magic matched, so the bytes of a foreign file never reach
  // config.
  if (got == sizeof magic && std::memcmp(magic, kConfigMagic, sizeof magic) == 0)
    std::fread(&config, 1, sizeof config, file);
  // Only a read error counts as failure. A record cut short passes here, and one cut before its
  // versionId is complete keeps zeros there.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::memset(&config, 0, sizeof config);
    return ConfigRead::unreadable;
  }
  // A file shorter than the magic, even an empty one, is reported as badMagic.
  if (got < sizeof magic || std::memcmp(magic, kConfigMagic, sizeof magic) != 0)
    return ConfigRead::badMagic;
  return config.versionId == 1 ? ConfigRead::ok : ConfigRead::badVersion;
}

static const char* const kNotConfig =
    "Fatal : File kelvane.cfg is not a Kelvane configuration file\n";
static const char* const kBadVersion = "Fatal : Invalid Kelvane configuration version ID\n";

void readConfigFile(MainConfig& config) {
  switch (readMainConfig(config)) {
    case ConfigRead::ok: return;
    case ConfigRead::missing:
    case ConfigRead::unreadable: std::fputs("Fatal : Can't open kelvane.cfg\n", stdout); break;
    case ConfigRead::badMagic: std::fputs(kNotConfig, stdout); break;
    case ConfigRead::badVersion: std::fputs(kBadVersion, stdout); break;
  }
  // Every case but ok breaks out to here after printing its line.
  exitRemovingBusy(exitConfiguration);
}

void loadConfigFile(MainConfig& config, bool (*askContinue)()) {
  std::fputs("Loading KELVANE.CFG...\n", stdout);
  // The cases that call exitRemovingBusy have no break and rely on it not returning.
  switch (readMainConfig(config)) {
    case ConfigRead::ok: return;
    case ConfigRead::missing: config = defaultMainConfig(); return;
    case ConfigRead::unreadable:
      // Defaults here would replace the operator's file on the way out.
      std::printf("Fatal : Can't read %s\n", kConfigFileName);
      exitRemovingBusy(exitConfiguration);
    case ConfigRead::badMagic: std::fputs(kNotConfig, stdout); exitRemovingBusy(exitConfiguration);
    case ConfigRead::badVersion:
      std::fputs("Fatal : Invalid Kelvane configuration version ID\nContinue (Y/N) ?", stdout);
      // The question ends without a newline, so it could sit in the buffer while the program waits
      // for the answer.
      std::fflush(stdout);
      if (!askContinue()) {
        std::fputs("\n", stdout);  // the shell's prompt on a line of its own
        exitRemovingBusy(exitConfiguration);
      }
      // After a yes, config keeps the record as read, its versionId included.
      return;
  }
}

bool writeConfigFile(const MainConfig& config, const char* fileName) {
  // A short write of either part returns false, and replaceFile then does not publish the new
  // file.
  return replaceFile(fileName, [&](FILE* file) {
    return std::fwrite(kConfigMagic, 1, sizeof kConfigMagic, file) == sizeof kConfigMagic &&
           std::fwrite(&config, 1, sizeof config, file) == sizeof config;
  });
}

uint16_t attributeMaskOfBoxes(uint16_t boxes) {
  // Bits 0 to 9 keep their place and bits 10 to 14 move up by one. Boxes 0x0401 give 0x0801: bit 0
  // stays and box 10 becomes bit 11. A set bit 15 would move to bit 16 and be dropped by the cast.
  return static_cast<uint16_t>(((boxes >> 10) << 11) | (boxes & 0x03FF));
}
