#include "dump/printers.h"

#include <cstring>
#include <string_view>

#include "common/address.h"
#include "common/fields.h"
#include "config/lists.h"
#include "config/main_config.h"
#include "nodelist/node_index.h"
#include "tracker/stored_message.h"

namespace {
// A text field shown quoted, with bytes that are not printable as <xx>.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7f && c != '"') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", c);
      out += hex;
    }
  }
  return out + "\"";
}

template <size_t N>
std::string shownField(const char (&field)[N]) {
  return shown(fieldText(field));
}

std::string attributeNames(uint16_t attribute) {
  std::string names;
  for (const AttributeName& name : kAttributeNames)
    if (attribute & name.bit) names += std::string(" ") + name.name;
  if (attribute & 0x0400) names += " (bit 10)";
  return names;
}

template <typename Record>
bool readRecord(const std::string& bytes, size_t offset, Record& record) {
  if (offset + sizeof record > bytes.size()) return false;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return true;
}

void reportCut(FILE* out, size_t offset, size_t have, size_t need, const char* what) {
  std::fprintf(out, "Broken at offset %zu: %s needs %zu bytes, %zu are left\n", offset, what, need,
               have - offset);
}
}  // namespace

void dumpMessageText(const std::string& text, FILE* out) {
  size_t end = text.find('\0');
  std::string_view body(text.data(), end == std::string::npos ? text.size() : end);
  size_t start = 0;
  while (start < body.size()) {
    size_t cr = body.find('\r', start);
    std::string_view line = body.substr(start, cr == std::string_view::npos ? body.npos : cr - start);
    if (!line.empty() && line[0] == '\x01') {
      std::string keyword;
      size_t argument = nextField(line, keyword, 1, ' ');
      std::fprintf(out, "  kludge %-8s %s", shown(keyword).c_str(),
                   shown(line.substr(std::min(argument, line.size()))).c_str());
    } else {
      std::fprintf(out, "  text   %s", shown(line).c_str());
    }
    std::fputs(cr == std::string_view::npos ? " (no CR at the end)\n" : " <CR>\n", out);
    start = cr == std::string_view::npos ? body.size() : cr + 1;
  }
  if (end == std::string::npos)
    std::fputs("  (the text has no NUL: it runs to the end of the file)\n", out);
  else if (end + 1 < text.size())
    std::fprintf(out, "  (NUL ends the text; %zu bytes follow it)\n", text.size() - end - 1);
}

void dumpStoredMessage(const std::string& bytes, FILE* out) {
  StoredMessageHeader h;
  std::fprintf(out, "Stored message, %zu bytes\n", bytes.size());
  if (!readRecord(bytes, 0, h)) {
    reportCut(out, 0, bytes.size(), sizeof h, "the message header");
    return;
  }
  std::fprintf(out,
               "  fromUserName %s\n  toUserName   %s\n  subject      %s\n  dateTime     %s\n"
               "  timesRead %u  cost %u  replyTo %u  nextReply %u\n"
               "  orig %u:%u/%u.%u  dest %u:%u/%u.%u (zone:net/node.point as the header holds them)\n"
               "  attribute 0x%04x%s\n",
               shownField(h.fromUserName).c_str(), shownField(h.toUserName).c_str(),
               shownField(h.subject).c_str(), shownField(h.dateTime).c_str(), h.timesRead, h.cost,
               h.replyTo, h.nextReply, h.origZone, h.origNet, h.origNode, h.origPoint, h.destZone,
               h.destNet, h.destNode, h.destPoint, h.attribute, attributeNames(h.attribute).c_str());
  std::fputs("Text:\n", out);
  dumpMessageText(bytes.substr(sizeof h), out);
}

void dumpNodeIndex(const std::string& bytes, FILE* out) {
  size_t records = bytes.size() / kNodeIndexRecordSize;
  std::fprintf(out, "Nodelist index, %zu records\n", records);
  for (size_t i = 0; i < records; ++i) {
    NodeIndexRecord r = decodeNodeIndexRecord(
        reinterpret_cast<const unsigned char*>(bytes.data()) + i * kNodeIndexRecordSize);
    std::fprintf(out, "  %zu: %s\n", i + 1, formatAddress({r.zone, r.net, r.node, r.point}).c_str());
  }
  if (bytes.size() % kNodeIndexRecordSize != 0)
    reportCut(out, records * kNodeIndexRecordSize, bytes.size(), kNodeIndexRecordSize,
              "a record");
}

void dumpMainConfig(const std::string& bytes, FILE* out) {
  std::fprintf(out, "Configuration, %zu bytes\n", bytes.size());
  if (bytes.size() < sizeof kConfigMagic ||
      std::memcmp(bytes.data(), kConfigMagic, sizeof kConfigMagic) != 0) {
    std::fputs("  magic is not \"KELVANE\" with its NUL: not a Kelvane configuration\n", out);
    return;
  }
  MainConfig c;
  std::memset(&c, 0, sizeof c);
  size_t have = std::min(bytes.size() - sizeof kConfigMagic, sizeof c);
  std::memcpy(&c, bytes.data() + sizeof kConfigMagic, have);
  if (have < sizeof c)
    std::fprintf(out, "  (record cut after %zu of %zu bytes; the rest reads as zeros)\n", have,
                 sizeof c);
  std::fprintf(out,
               "  versionId        %d\n  scanFiles        %s\n  logFile          %s\n"
               "  mainAddress      %s\n  utcOffset        %s\n  outbound         %s\n"
               "  killAnswers      %u\n  insertIntl       %u\n  sysopName        %s\n"
               "  uueDepth         %u\n  updateLastread   %u\n  nonStandardFlags %s\n"
               "  afterDeleteMove  %u\n  logLevels        0x%04x\n  pktOutbound      %s\n"
               "  clearBeforePack  0x%04x (attributes%s)\n  setAfterPack     0x%04x (attributes%s)\n",
               c.versionId, shownField(c.scanFiles).c_str(), shownField(c.logFile).c_str(),
               shownField(c.mainAddress).c_str(), shownField(c.utcOffset).c_str(),
               shownField(c.outbound).c_str(), c.killAnswers, c.insertIntl,
               shownField(c.sysopName).c_str(), c.uueDepth, c.updateLastread,
               shownField(c.nonStandardFlags).c_str(), c.afterDeleteMove, c.logLevels,
               shownField(c.pktOutbound).c_str(), c.clearBeforePack,
               attributeNames(attributeMaskOfBoxes(c.clearBeforePack)).c_str(), c.setAfterPack,
               attributeNames(attributeMaskOfBoxes(c.setAfterPack)).c_str());
  if (bytes.size() > kConfigFileSize)
    std::fprintf(out, "  (%zu bytes after the record)\n", bytes.size() - kConfigFileSize);
}

namespace {
template <typename Record, typename Show>
void dumpList(const std::string& bytes, FILE* out, const char* title, Show show) {
  size_t records = bytes.size() / sizeof(Record);
  std::fprintf(out, "%s, %zu records\n", title, records);
  for (size_t i = 0; i < records; ++i) {
    Record record;
    readRecord(bytes, i * sizeof(Record), record);
    std::fprintf(out, "  %zu:", i + 1);
    show(record);
  }
  if (bytes.size() % sizeof(Record) != 0)
    reportCut(out, records * sizeof(Record), bytes.size(), sizeof(Record), "a record");
}
}  // namespace

void dumpScriptList(const std::string& bytes, FILE* out) {
  dumpList<ScriptEntry>(bytes, out, "Script list", [out](const ScriptEntry& e) {
    std::fprintf(out, " scriptPath %s\n", shownField(e.scriptPath).c_str());
  });
}

void dumpDomainList(const std::string& bytes, FILE* out) {
  dumpList<DomainEntry>(bytes, out, "Domain list", [out](const DomainEntry& e) {
    std::fprintf(out,
                 " domainName %s domainOutbound %s isDefault %u hasMainZone %u mainZone %u "
                 "zonesInDomain %s\n",
                 shownField(e.domainName).c_str(), shownField(e.domainOutbound).c_str(),
                 e.isDefault, e.hasMainZone, e.mainZone, shownField(e.zonesInDomain).c_str());
  });
}

void dumpAkaList(const std::string& bytes, FILE* out) {
  dumpList<AkaEntry>(bytes, out, "AKA list", [out](const AkaEntry& e) {
    std::fprintf(out, " akaZone %s akaNet %s akaAddress %s\n", shownField(e.akaZone).c_str(),
                 shownField(e.akaNet).c_str(), shownField(e.akaAddress).c_str());
  });
}
