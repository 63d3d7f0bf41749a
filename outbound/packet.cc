#include "outbound/packet.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/dirscan.h"
#include "common/fields.h"
#include "common/stamps.h"
#include "common/version.h"
#include "common/write_all.h"
#include "message/templates.h"
#include "outbound/bso.h"

namespace {
// A packet ends with this word; appending overwrites it.
constexpr long kClosingWordSize = 2;

// Writes a text field up to its NUL (or its whole width) and a NUL.
template <size_t N>
void writeFieldString(const char (&field)[N], FILE* out) {
  std::fwrite(field, 1, strnlen(field, N), out);
  std::fputc(0, out);
}

// A script text cut to the width of its packed-message field, and its NUL.
void writeCutString(const std::string& text, size_t width, FILE* out) {
  std::fwrite(text.data(), 1, std::min(text.size(), width - 1), out);
  std::fputc(0, out);
}

void writeIntl(const FtnAddress& to, const FtnAddress& from, FILE* out) {
  std::fprintf(out, "\x01INTL %u:%u/%u %u:%u/%u\r", to.zone, to.net, to.node, from.zone, from.net,
               from.node);
}

// Copies the stored text (after the header, up to its NUL); false when the
// message file cannot be read. last is the final byte copied, 0 for none.
bool copyMessageText(FILE* in, FILE* out, int& last) {
  last = 0;
  if (std::fseek(in, sizeof(StoredMessageHeader), SEEK_SET) != 0) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    const void* nul = std::memchr(buffer, 0, got);
    size_t length = nul ? static_cast<const char*>(nul) - buffer : got;
    std::fwrite(buffer, 1, length, out);
    if (length > 0) last = static_cast<unsigned char>(buffer[length - 1]);
    if (nul) return true;
  }
  return !std::ferror(in);
}

// A packet opened for one more message, positioned where it goes.
struct OpenPacket {
  FILE* file = nullptr;
  bool created = false;
  off_t sizeBefore = 0;
};

// True when the file holds at least a header and the closing word, the
// only kind of packet a message may be appended to.
bool endsLikePacket(int fd, off_t& size) {
  struct stat status;
  unsigned char end[kClosingWordSize] = {1, 1};
  if (fstat(fd, &status) != 0) return false;
  size = status.st_size;
  return size >= static_cast<off_t>(sizeof(PacketHeader) + kClosingWordSize) &&
         pread(fd, end, sizeof end, size - kClosingWordSize) == sizeof end && end[0] == 0 &&
         end[1] == 0;
}

// Opens the packet over its closing word, or creates it (never truncating
// an existing file). Logs "Can't create" for anything it cannot use.
bool openPacket(RunContext& run, const std::string& path, OpenPacket& packet) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd >= 0) {
    if (!endsLikePacket(fd, packet.sizeBefore)) {
      close(fd);
      fd = -1;
    }
  } else if (errno == ENOENT) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    packet.created = fd >= 0;
  }
  // Positioned before the stream exists, so that it reads nothing back.
  if (fd >= 0 && !packet.created) lseek(fd, packet.sizeBefore - kClosingWordSize, SEEK_SET);
  packet.file = fd >= 0 ? fdopen(fd, "r+b") : nullptr;
  if (packet.file == nullptr) {
    if (fd >= 0) close(fd);
    if (packet.created) std::remove(path.c_str());
    writeLogf(run.log, LogMark::error, "Can't create %s", path.c_str());
    return false;
  }
  return true;
}

// Puts a packet back as it was before a failed append: a new one goes, an
// old one gets its length and closing word back.
void undoPacket(const std::string& path, const OpenPacket& packet) {
  if (packet.created) {
    std::remove(path.c_str());
    return;
  }
  int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return;
  const unsigned char end[kClosingWordSize] = {0, 0};
  if (ftruncate(fd, packet.sizeBefore) == 0)
    (void)!pwrite(fd, end, sizeof end, packet.sizeBefore - kClosingWordSize);
  close(fd);
}

// Appends the "^" line naming a new PACKPKT packet to the flow file.
enum class FlowLine { written, cannotOpen, cannotWrite };

FlowLine appendFlowLine(const std::string& flowPath, const std::string& packetPath,
                        off_t& sizeBefore) {
  FILE* flow = std::fopen(flowPath.c_str(), "ab");
  if (flow == nullptr) return FlowLine::cannotOpen;
  struct stat status;
  sizeBefore = fstat(fileno(flow), &status) == 0 ? status.st_size : 0;
  std::fprintf(flow, "^%s\n", packetPath.c_str());
  if (closeWritten(flow)) return FlowLine::written;
  (void)!truncate(flowPath.c_str(), sizeBefore);
  return FlowLine::cannotWrite;
}

void restoreStoredAttribute(RunContext& run, uint16_t attribute) {
  run.message.header.attribute = attribute;
  if (!rewriteHeader(run.message.msgFile, run.message.header))
    writeLogf(run.log, LogMark::error, "Can't write %s", run.log.currentFile.c_str());
}

std::string newPacketPath(const std::string& pktOutbound, uint32_t serial) {
  char name[16];
  std::snprintf(name, sizeof name, "%8.8x.pkt", serial);
  return joinDirectory(pktOutbound, name);
}

// Readers take the packed date up to its NUL, so a stored date that ends
// early (or has no NUL) would shift every field after it and lose the rest
// of the packet; it is padded with blanks to 19 characters and a NUL, which
// leaves a well-formed date as it was.
void writePackedDate(const char (&dateTime)[20], FILE* packet) {
  char date[20];
  std::memset(date, ' ', sizeof date - 1);
  size_t length = strnlen(dateTime, sizeof date - 1);
  std::memcpy(date, dateTime, length);
  date[sizeof date - 1] = '\0';
  std::fwrite(date, 1, sizeof date, packet);
}
}  // namespace

bool writePacketHeader(const FtnAddress& origin, const FtnAddress& destination,
                       const std::string& password, FILE* packet, std::time_t when) {
  std::tm local;
  localtime_r(&when, &local);
  PacketHeader header;
  std::memset(&header, 0, sizeof header);
  header.origNode = origin.node;
  header.destNode = destination.node;
  header.year = static_cast<uint16_t>(local.tm_year + 1900);
  header.month = static_cast<uint16_t>(local.tm_mon);
  header.day = static_cast<uint16_t>(local.tm_mday);
  header.hour = static_cast<uint16_t>(local.tm_hour);
  header.minute = static_cast<uint16_t>(local.tm_min);
  header.second = static_cast<uint16_t>(local.tm_sec);
  header.packetType = kPacketType2;
  header.origNet = origin.net;
  header.destNet = destination.net;
  std::memcpy(header.password, password.data(), std::min(password.size(), sizeof header.password));
  header.qOrigZone = origin.zone;
  header.qDestZone = destination.zone;
  header.capabilityWordCopy = 0x0100;
  header.capabilityWord = 0x0001;
  header.origZone = origin.zone;
  header.destZone = destination.zone;
  header.origPoint = origin.point;
  header.destPoint = destination.point;
  return std::fwrite(&header, sizeof header, 1, packet) == 1;
}

std::string viaLineText(const std::string& address, const std::string& utcOffset,
                        std::time_t when) {
  DateStamp date = dateStampOf(when);
  TimeStamp time = timeStampOf(when);
  char line[1024];
  std::snprintf(line, sizeof line, "\x01Via %s @%4.4d%2.2d%2.2d.%2.2d%2.2d%2.2d.UTC%s Kelvane %s\r",
                address.c_str(), date.year, date.month, date.day, time.hour, time.minute,
                time.second, utcOffset.c_str(), kTrackerVersion);
  return line;
}

bool writeViaLine(RunContext& run, const std::string& address, FILE* packet) {
  std::string line = viaLineText(address, fieldText(run.config.utcOffset), std::time(nullptr));
  return std::fwrite(line.data(), 1, line.size(), packet) == line.size();
}

bool packCurrentMessage(RunContext& run, const std::string& originText, FILE* packet) {
  AnalysedMessage& m = run.message;
  StoredMessageHeader& header = m.header;
  bool storedOk = true;

  header.attribute &= static_cast<uint16_t>(~attributeMaskOfBoxes(run.config.clearBeforePack));
  storedOk = rewriteHeader(m.msgFile, header) && storedOk;

  PackedMessageHeader packed{
      2, header.origNode, header.destNode, header.origNet, header.destNet, header.attribute, 0};
  std::fwrite(&packed, sizeof packed, 1, packet);
  writePackedDate(header.dateTime, packet);
  writeFieldString(header.toUserName, packet);
  writeFieldString(header.fromUserName, packet);
  writeFieldString(header.subject, packet);

  header.attribute |= attributeMaskOfBoxes(run.config.setAfterPack);
  storedOk = rewriteHeader(m.msgFile, header) && storedOk;
  if (!storedOk) writeLogf(run.log, LogMark::error, "Can't write %s", run.log.currentFile.c_str());

  if (run.config.insertIntl && m.intlDest.empty()) writeIntl(m.toAddress, m.fromAddress, packet);
  int last;
  bool textRead = copyMessageText(m.msgFile, packet, last);
  if (last != '\r' && last != '\n') std::fputc('\r', packet);
  writeViaLine(run, originText, packet);
  std::fwrite("\0\0\0", 1, 3, packet);
  return textRead && std::fflush(packet) == 0 && !std::ferror(packet);
}

void packToOutbound(RunContext& run, const PackRequest& request, PacketKind kind) {
  FtnAddress destination, origin;
  parseAddress(request.destination, destination);
  parseAddress(request.origin, origin);
  std::optional<std::string> base =
      nodeOutboundBase(run, destination, addressDomain(request.destination));
  if (!base) return;
  NodeBusyBracket busy(*base, request.useBusyFlags, run.log);
  if (!busy.mayWrite()) return;

  std::string path =
      kind == PacketKind::netmail ? *base + "." + request.flavour + "ut" : *base + ".pkt";
  OpenPacket packet;
  if (!openPacket(run, path, packet)) return;

  bool ok = true;
  std::string flowPath = *base + "." + request.flavour + "lo";
  bool flowLineWritten = false;
  off_t flowSizeBefore = 0;
  if (packet.created) {
    ok = writePacketHeader(origin, destination, request.password, packet.file);
    if (ok && kind == PacketKind::listedInFlowFile) {
      FlowLine flow = appendFlowLine(flowPath, path, flowSizeBefore);
      if (flow != FlowLine::written) {
        std::fclose(packet.file);
        std::remove(path.c_str());
        writeLogf(run.log, LogMark::error,
                  flow == FlowLine::cannotOpen ? "Can't create %s" : "Can't write %s",
                  flowPath.c_str());
        return;
      }
      flowLineWritten = true;
    }
  }

  uint16_t attributeBefore = run.message.header.attribute;
  ok = ok && packCurrentMessage(run, request.origin, packet.file);
  ok = closeWritten(packet.file) && ok;
  if (!ok) {
    undoPacket(path, packet);
    if (flowLineWritten) (void)!truncate(flowPath.c_str(), flowSizeBefore);
    restoreStoredAttribute(run, attributeBefore);
    writeLogf(run.log, LogMark::error, "Can't write %s", path.c_str());
    return;
  }
  writeLogf(run.log, LogMark::bso, "Message From %s to %s Packed to %s",
            run.message.fromText.c_str(), run.message.toText.c_str(), request.destination.c_str());
}

bool writeNewPackedMessage(RunContext& run, const std::string& fromName,
                           const std::string& fromText, const std::string& toName,
                           const std::string& toText, const std::string& subject,
                           const std::string& area, FILE* packet) {
  FtnAddress from, to;
  parseAddress(fromText, from);
  parseAddress(toText, to);
  PackedMessageHeader packed{
      2, from.node, to.node, from.net, to.net, Attribute::privateMail | Attribute::local, 0};
  std::fwrite(&packed, sizeof packed, 1, packet);
  std::string date = messageDateText(std::time(nullptr));
  std::fwrite(date.c_str(), 1, date.size() + 1, packet);
  // The packed fields have the widths of the stored header's.
  writeCutString(toName, sizeof(StoredMessageHeader::toUserName), packet);
  writeCutString(fromName, sizeof(StoredMessageHeader::fromUserName), packet);
  writeCutString(subject, sizeof(StoredMessageHeader::subject), packet);
  if (strcasecmp(area.c_str(), "NETMAIL") != 0) std::fprintf(packet, "AREA: %s\r", area.c_str());
  writeIntl(to, from, packet);
  if (from.point != 0) std::fprintf(packet, "\001FMPT %u\r", from.point);
  if (to.point != 0) std::fprintf(packet, "\x01TOPT %u\r", to.point);
  std::fprintf(packet, "\x01MSGID: %s %08lx\r", formatAddress(from).c_str(),
               static_cast<unsigned long>(nextSerial(run.msgidSerialCounter)));
  return !std::ferror(packet);
}

void makePacket(RunContext& run, const NewPacketRequest& request) {
  std::string pktOutbound = fieldText(run.config.pktOutbound);
  std::string path = newPacketPath(pktOutbound, nextSerial(run.msgidSerialCounter));
  while (fileExists(path)) path = newPacketPath(pktOutbound, nextSerial(run.msgidSerialCounter));
  if (!templateExists(request.templateName)) {
    writeLogf(run.log, LogMark::error, "File not exist %s", request.templateName.c_str());
    return;
  }
  // Exclusive creation: a name taken since the check draws another serial.
  int fd;
  while ((fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)) < 0 && errno == EEXIST)
    path = newPacketPath(pktOutbound, nextSerial(run.msgidSerialCounter));
  FILE* packet = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (packet == nullptr) {
    if (fd >= 0) {
      close(fd);
      std::remove(path.c_str());
    }
    writeLogf(run.log, LogMark::error, "Can't create %s", path.c_str());
    return;
  }

  FtnAddress destination, origin;
  parseAddress(request.destination, destination);
  std::string originText = request.origin;
  if (originText.empty()) originText = akaForZoneNet(run.akaList, run.config, destination);
  parseAddress(originText, origin);
  bool ok = writePacketHeader(origin, destination, request.password, packet);
  if (!writeNewPackedMessage(run, request.fromName, request.fromText, request.toName,
                             request.toText, request.subject, request.area, packet))
    ok = false;
  expandTemplate(run, packet, request.templateName);
  writeTearLine(packet);
  writeOriginLine(request.fromText, packet);
  std::fwrite("\r\0\0\0", 1, 4, packet);
  if (!closeWritten(packet) || !ok) {
    std::remove(path.c_str());
    writeLogf(run.log, LogMark::error, "Can't write %s", path.c_str());
    return;
  }
  writeLog(run.log, LogMark::file, "Created PKT");
}
