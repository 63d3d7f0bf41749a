/*
 * Converts between MainConfig and the transfer records that the option dialogs read and write. For
 * each dialog an "Of" function fills a record before the run and a "store" function writes it back
 * after acceptance. Text of equal width is copied whole, while numbers, flags and the UTC offset
 * are converted on the way. The store functions report no errors: unusable numeric text becomes a
 * number by fixed rules.
 */
#include "setup/transfer.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/address.h"
#include "common/fields.h"

namespace {
// The shared N makes a width mismatch between record and configuration a compile error. All N
// bytes are copied, including those after the NUL.
template <size_t N>
void copyField(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
}

// Text of an input line's buffer, which holds its NUL within the limit.
template <size_t N>
std::string bufferText(const char (&buffer)[N]) {
  return std::string(buffer, strnlen(buffer, N));
}
}  // namespace

int decimalInteger(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  // Just one sign is taken: in "+-3" the minus is then the first character that is no digit, and
  // the result is 0.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
    // Holding the value at 2147483648, one above INT_MAX, keeps the multiplication from
    // overflowing however many digits follow, and still lets a negative number reach INT_MIN.
    // "-99999999999" thus gives -2147483648, and the positive form is cut to 2147483647 below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

std::string utcNormalForm(std::string_view text) {
  int hours = decimalInteger(text);
  // The longest result, "-2147483648", needs 12 bytes with its NUL.
  char normal[16];
  std::snprintf(normal, sizeof normal, hours > 0 ? "+%d" : "%d", hours);
  return normal;
}

GeneralOptionsData generalOptionsOf(const MainConfig& config) {
  // Zero-filling gives the bytes behind the printed number a defined value before the record goes
  // to the dialog.
  GeneralOptionsData data{};
  copyField(data.sysopName, config.sysopName);
  copyField(data.utcOffset, config.utcOffset);
  std::snprintf(data.uueDepth, sizeof data.uueDepth, "%u", config.uueDepth);
  return data;
}

void storeGeneralOptions(const GeneralOptionsData& data, MainConfig& config) {
  copyField(config.sysopName, data.sysopName);
  // The name is kept as typed, but these two are normalized: "+03" is stored as "+3" and "abc" as
  // "0". decimalValue keeps 16 bits, so a depth of "70000" comes out as 4464.
  setFieldText(config.utcOffset, utcNormalForm(bufferText(data.utcOffset)));
  config.uueDepth = decimalValue(bufferText(data.uueDepth));
}

PathNamesData pathNamesOf(const MainConfig& config) {
  PathNamesData data{};
  copyField(data.scanFiles, config.scanFiles);
  copyField(data.pktOutbound, config.pktOutbound);
  copyField(data.outbound, config.outbound);
  return data;
}

void storePathNames(const PathNamesData& data, MainConfig& config) {
  copyField(config.scanFiles, data.scanFiles);
  copyField(config.pktOutbound, data.pktOutbound);
  copyField(config.outbound, data.outbound);
}

LogOptionsData logOptionsOf(const MainConfig& config) {
  LogOptionsData data{};
  copyField(data.logFile, config.logFile);
  data.logLevels = config.logLevels;
  return data;
}

void storeLogOptions(const LogOptionsData& data, MainConfig& config) {
  copyField(config.logFile, data.logFile);
  config.logLevels = data.logLevels;
}

MessageOptionsData messageOptionsOf(const MainConfig& config) {
  MessageOptionsData data{};
  data.updateLastread = config.updateLastread;
  copyField(data.nonStandardFlags, config.nonStandardFlags);
  return data;
}

void storeMessageOptions(const MessageOptionsData& data, MainConfig& config) {
  // The group value is 16 bits wide and the configuration field one byte. With a single box the
  // value is 0 or 1, so narrowing loses nothing.
  config.updateLastread = static_cast<uint8_t>(data.updateLastread);
  copyField(config.nonStandardFlags, data.nonStandardFlags);
}

ScriptOptionsData scriptOptionsOf(const MainConfig& config) {
  // The box asks about keeping while the configuration records killing, so the sense is inverted
  // here and again on storing. Any nonzero killAnswers shows an empty box and is stored back as 1.
  return ScriptOptionsData{static_cast<uint16_t>(config.killAnswers == 0 ? 1 : 0),
                           config.afterDeleteMove};
}

void storeScriptOptions(const ScriptOptionsData& data, MainConfig& config) {
  config.killAnswers = (data.keepAnswers & 1) ? 0 : 1;
  config.afterDeleteMove = data.afterDeleteMove;
}

PackingOptionsData packingOptionsOf(const MainConfig& config) {
  // The initializers follow the field order of the record, which is also the insertion order of
  // the three box groups.
  return PackingOptionsData{config.insertIntl, config.clearBeforePack, config.setAfterPack};
}

void storePackingOptions(const PackingOptionsData& data, MainConfig& config) {
  config.insertIntl = static_cast<uint8_t>(data.insertIntl);
  config.clearBeforePack = data.clearBeforePack;
  config.setAfterPack = data.setAfterPack;
}
