#include "outbound/packet.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/dirscan.h"
#include "common/fields.h"
#include "common/new_file.h"
#include "common/regular_file.h"
#include "common/stamps.h"
#include "common/version.h"
#include "common/write_all.h"
#include "message/analysis.h"
#include "message/dry_run.h"
#include "message/templates.h"
#include "outbound/bso.h"
#include "outbound/known_packets.h"
#include "outbound/node_busy.h"
#include "outbound/packet_reader.h"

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
bool copyMessageText(AnalysedMessage& m, FILE* out, int& last) {
  last = 0;
  if (const std::string* kept = keptMessageText(m)) {
    std::string_view text(*kept);
    text = text.substr(0, text.find('\0'));
    std::fwrite(text.data(), 1, text.size(), out);
    if (!text.empty()) last = static_cast<unsigned char>(text.back());
    return true;
  }
  FILE* in = messageStream(m);
  if (in == nullptr || std::fseek(in, sizeof(StoredMessageHeader), SEEK_SET) != 0) return false;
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

// What the writers put into a stream, kept in memory so that a packet
// gets each message in a single write.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  FILE* file() const { return file_; }
  // Everything written so far; empty when a write failed.
  std::string_view bytes() {
    if (file_ == nullptr || std::fflush(file_) != 0 || std::ferror(file_)) return {};
    return {data_, size_};
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  FILE* file_;
};

// The packet a message goes into, as found under its name.
struct PacketFile {
  int fd = -1;              // an existing packet, open for writing
  struct stat found {};     // what its open found
  off_t size = 0;           // its length as found
  bool openSpared = false;  // not looked for: the run knew the name free
  bool nameTaken = false;   // a new packet found its name taken after all
  off_t wholeEnd = -1;      // its tail is cut: where its last whole message ends
  bool damaged = false;     // a file that is no packet, to be set aside
  NewFile created;          // a new packet, written unnamed and published whole

  ~PacketFile() {
    if (fd >= 0) close(fd);
    closeNewFile(created);
  }
  bool isNew() const { return fd < 0; }
  bool needsHeader() const { return isNew() || size == 0; }
  // A packet started or repaired here may lack its flow-file line.
  bool mayBeUnlisted() const { return needsHeader() || wholeEnd >= 0; }
};

// A sound packet ends with the NUL of its last message's text and the
// closing word, or is a header and the closing word alone.
bool endsSound(int fd, off_t size) {
  constexpr off_t kEmpty = sizeof(PacketHeader) + kClosingWordSize;
  if (size < kEmpty) return false;
  off_t zeros = size == kEmpty ? kClosingWordSize : kClosingWordSize + 1;
  unsigned char tail[kClosingWordSize + 1];
  if (pread(fd, tail, zeros, size - zeros) != zeros) return false;
  return std::all_of(tail, tail + zeros, [](unsigned char c) { return c == 0; });
}

// Where the last whole packed message ends (just after the header when
// none is whole); -1 when the packet cannot be read.
off_t endOfWholeMessages(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  std::vector<char> buffer(1 << 16);
  PacketReader reader(file, buffer);
  PacketHeader header;
  reader.read(&header, sizeof header);
  size_t end = reader.offset();
  PackedMessageStart start;
  while (readPackedMessageStart(reader, start) == PackedRead::message &&
         start.header.messageType == kPacketType2 && reader.skipText())
    end = reader.offset();
  bool failed = reader.failed();
  std::fclose(file);
  return failed ? -1 : static_cast<off_t>(end);
}

// Opens what lies under the packet's name. False ("Can't create" logged)
// when it cannot be used at all, as when it is no regular file.
bool findPacket(RunContext& run, const std::string& path, PacketFile& packet, bool trustKnown) {
  if (trustKnown && packetKnownMissing(run, path)) {
    packet.openSpared = true;
    return true;
  }
  packet.fd = openRegularFile(path, run.log.dryRun ? O_RDONLY : O_RDWR, packet.found);
  if (packet.fd < 0 && errno == ENOENT) return true;
  packet.size = packet.found.st_size;
  PacketHeader header;
  bool ok = packet.fd >= 0;
  // A packet as this run left it was whole then: its ends need no reading.
  if (ok && packet.size > 0 && !packetAsWritten(run, path, packet.found)) {
    packet.damaged = packet.size < static_cast<off_t>(sizeof header) ||
                     pread(packet.fd, &header, sizeof header, 0) != sizeof header ||
                     header.packetType != kPacketType2;
    if (!packet.damaged && !endsSound(packet.fd, packet.size)) {
      packet.wholeEnd = endOfWholeMessages(path);
      ok = packet.wholeEnd >= 0;
    }
  }
  if (packet.damaged) {
    close(packet.fd);
    packet.fd = -1;
  }
  if (!ok) writeLogf(run.log, LogMark::error, "Can't create %s", path.c_str());
  return ok;
}

// Moves a file that is no packet out of the way.
bool setDamagedPacketAside(RunContext& run, const std::string& path) {
  std::string aside = linkDamagedPacketAside(path);
  if (aside.empty() || unlink(path.c_str()) != 0) return false;
  writeLogf(run.log, LogMark::error, "Damaged packet %s kept as %s", path.c_str(), aside.c_str());
  return true;
}

// Cuts a packet back to its last whole message and closes it again.
bool repairPacket(RunContext& run, const std::string& path, PacketFile& packet) {
  static const char end[kClosingWordSize] = {0, 0};
  if (ftruncate(packet.fd, packet.wholeEnd) != 0 ||
      pwrite(packet.fd, end, sizeof end, packet.wholeEnd) != sizeof end)
    return false;
  packet.size = packet.wholeEnd + kClosingWordSize;
  packet.wholeEnd = -1;
  writeLogf(run.log, LogMark::error, "Repaired packet %s", path.c_str());
  return true;
}

// Puts an existing packet back to its length and closing word after a
// failed append.
void undoPacket(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return;
  const unsigned char end[kClosingWordSize] = {0, 0};
  if (ftruncate(fd, size) == 0 && size >= kClosingWordSize)
    (void)!pwrite(fd, end, sizeof end, size - kClosingWordSize);
  close(fd);
}

// Writes the bytes over the closing word of an existing packet, or as a
// whole new one; a failed append is undone. False ("Can't write" or
// "Can't create" logged) when the packet does not hold them, or (nothing
// logged, nameTaken set) when a new packet not looked for found its name
// taken.
bool writeIntoPacket(RunContext& run, const std::string& path, PacketFile& packet,
                     std::string_view bytes) {
  if (packet.isNew()) {
    if (!writeAll(packet.created.fd, bytes)) {
      writeLogf(run.log, LogMark::error, "Can't write %s", path.c_str());
      return false;
    }
    if (!publishNewFile(packet.created, path)) {
      packet.nameTaken = errno == EEXIST && packet.openSpared;
      if (!packet.nameTaken) writeLogf(run.log, LogMark::error, "Can't create %s", path.c_str());
      return false;
    }
    struct stat written;
    bool known = fstat(packet.created.fd, &written) == 0;
    if (closeNewFile(packet.created)) {
      if (known) notePacketWritten(run, path, written, static_cast<off_t>(bytes.size()));
      return true;
    }
    std::remove(path.c_str());
  } else {
    off_t at = packet.size == 0 ? 0 : packet.size - kClosingWordSize;
    bool ok = writeAllAt(packet.fd, bytes, at);
    ok = close(packet.fd) == 0 && ok;
    packet.fd = -1;
    if (ok) {
      notePacketWritten(run, path, packet.found, at + static_cast<off_t>(bytes.size()));
      return true;
    }
    undoPacket(path, packet.size);
  }
  writeLogf(run.log, LogMark::error, "Can't write %s", path.c_str());
  return false;
}

// Appends the "^" line naming a PACKPKT packet to the flow file, unless a
// packet started again after a crash is listed there already.
enum class FlowLine { written, listed, cannotOpen, cannotWrite };

// The flow file's lines, each after a line feed.
std::string flowLines(FILE* flow) {
  std::string lines = "\n";
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, flow)) > 0) lines.append(buffer, got);
  return lines;
}

std::string flowLine(const std::string& packetPath) { return "^" + packetPath + "\n"; }

// What taking a flow line back needs: a flow file the line created goes
// again (an empty one could make the mailer call the node), another is cut
// back to its length before.
struct FlowBefore {
  off_t size = 0;
  bool created = false;
};

void takeFlowLineBack(const std::string& flowPath, const FlowBefore& before) {
  if (before.created)
    std::remove(flowPath.c_str());
  else
    (void)!truncate(flowPath.c_str(), before.size);
}

FILE* openFlowFile(const std::string& flowPath, bool& created) {
  int fd = open(flowPath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  created = fd >= 0;
  if (!created) return errno == EEXIST ? std::fopen(flowPath.c_str(), "a+b") : nullptr;
  FILE* flow = fdopen(fd, "a+b");
  if (flow == nullptr) {
    close(fd);
    std::remove(flowPath.c_str());
  }
  return flow;
}

FlowLine appendFlowLine(const std::string& flowPath, const std::string& packetPath,
                        FlowBefore& before) {
  FILE* flow = openFlowFile(flowPath, before.created);
  if (flow == nullptr) return FlowLine::cannotOpen;
  std::string line = flowLine(packetPath), lines = flowLines(flow);
  if (lines.find("\n" + line) != std::string::npos) {
    std::fclose(flow);
    return FlowLine::listed;
  }
  before.size = static_cast<off_t>(lines.size() - 1);
  std::fseek(flow, 0, SEEK_END);
  std::fputs(line.c_str(), flow);
  if (closeWritten(flow)) return FlowLine::written;
  takeFlowLineBack(flowPath, before);
  return FlowLine::cannotWrite;
}

// The packed message into the packet, the packet into the flow file when
// listInFlow; false (logged) when the packet does not hold it.
bool writePacking(RunContext& run, const std::string& path, PacketFile& packet,
                  std::string_view bytes, bool listInFlow, const std::string& flowPath) {
  // The flow file names the packet before the packet holds the message.
  FlowLine flow = FlowLine::listed;
  FlowBefore flowBefore;
  if (listInFlow) {
    flow = appendFlowLine(flowPath, path, flowBefore);
    if (flow == FlowLine::cannotOpen && remadeVanishedDirectories(run, flowPath))
      flow = appendFlowLine(flowPath, path, flowBefore);
    if (flow == FlowLine::cannotOpen || flow == FlowLine::cannotWrite) {
      writeLogf(run.log, LogMark::error,
                flow == FlowLine::cannotOpen ? "Can't create %s" : "Can't write %s",
                flowPath.c_str());
      return false;
    }
  }
  if (packet.damaged && !setDamagedPacketAside(run, path)) {
    writeLogf(run.log, LogMark::error, "Can't create %s", path.c_str());
    return false;
  }
  if (packet.wholeEnd >= 0 && !repairPacket(run, path, packet)) {
    writeLogf(run.log, LogMark::error, "Can't write %s", path.c_str());
    return false;
  }
  bool isNew = packet.isNew();
  if (!writeIntoPacket(run, path, packet, bytes)) {
    if (isNew && flow == FlowLine::written) takeFlowLineBack(flowPath, flowBefore);
    return false;
  }
  return true;
}

// What writePacking would do, for a try.
void describePacking(DryRun& dryRun, const std::string& path, const PacketFile& packet,
                     bool listInFlow, const std::string& flowPath) {
  if (listInFlow) {
    FILE* flow = std::fopen(flowPath.c_str(), "rb");
    bool listed =
        flow != nullptr && flowLines(flow).find("\n" + flowLine(path)) != std::string::npos;
    if (flow != nullptr) std::fclose(flow);
    if (!listed) dryRun.would("append ^" + path + " to " + flowPath);
  }
  if (packet.damaged) dryRun.would("set " + path + " aside as damaged");
  if (packet.wholeEnd >= 0) dryRun.would("cut " + path + " back to its last whole message");
  dryRun.would("append to " + path + (packet.needsHeader() ? " (new packet)" : ""));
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

std::string linkDamagedPacketAside(const std::string& path) {
  std::string base = path.substr(0, path.rfind('.'));
  for (int number = 0; number < 1000; ++number) {
    std::string aside = base + (number == 0 ? "" : "." + std::to_string(number)) + ".bad";
    if (link(path.c_str(), aside.c_str()) == 0) return aside;
    if (errno != EEXIST) break;
  }
  return "";
}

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
  const StoredMessageHeader& header = m.header;
  auto attribute =
      static_cast<uint16_t>(header.attribute & ~attributeMaskOfBoxes(run.config.clearBeforePack));
  PackedMessageHeader packed{
      2, header.origNode, header.destNode, header.origNet, header.destNet, attribute, 0};
  std::fwrite(&packed, sizeof packed, 1, packet);
  writePackedDate(header.dateTime, packet);
  writeFieldString(header.toUserName, packet);
  writeFieldString(header.fromUserName, packet);
  writeFieldString(header.subject, packet);
  if (run.config.insertIntl && m.intlDest.empty()) writeIntl(m.toAddress, m.fromAddress, packet);
  int last;
  bool textRead = copyMessageText(m, packet, last);
  if (last != '\r' && last != '\n') std::fputc('\r', packet);
  writeViaLine(run, originText, packet);
  std::fwrite("\0\0\0", 1, 3, packet);
  return textRead && !std::ferror(packet);
}

void packToOutbound(RunContext& run, const PackRequest& request, PacketKind kind) {
  FtnAddress destination, origin;
  parseAddress(request.destination, destination);
  parseAddress(request.origin, origin);
  std::optional<std::string> base =
      nodeOutboundBase(run, destination, addressDomain(request.destination));
  if (!base) return;
  if (!holdNode(run, *base, request.destination, request.useBusyFlags)) return;

  std::string path =
      kind == PacketKind::netmail ? *base + "." + request.flavour + "ut" : *base + ".pkt";
  for (bool trustKnown = true;; trustKnown = false) {
    PacketFile packet;
    if (!findPacket(run, path, packet, trustKnown)) return;
    std::string directory = splitPath(path).directory;
    if (packet.isNew() && run.log.dryRun == nullptr && !openNewFile(directory, packet.created) &&
        !(remadeVanishedDirectories(run, *base) && openNewFile(directory, packet.created))) {
      writeLogf(run.log, LogMark::error, "Can't create %s", path.c_str());
      return;
    }
    // The header and the message, so that the packet gets them in one write.
    MemoryStream bytes;
    bool ok = bytes.file() != nullptr;
    if (ok && packet.needsHeader())
      ok = writePacketHeader(origin, destination, request.password, bytes.file());
    ok = ok && packCurrentMessage(run, request.origin, bytes.file()) && !bytes.bytes().empty();
    if (!ok) {
      writeLogf(run.log, LogMark::error, "Can't write %s", path.c_str());
      return;
    }

    std::string flowPath = *base + "." + request.flavour + "lo";
    bool listInFlow = kind == PacketKind::listedInFlowFile && packet.mayBeUnlisted();
    if (run.log.dryRun != nullptr) {
      describePacking(*run.log.dryRun, path, packet, listInFlow, flowPath);
    } else if (!writePacking(run, path, packet, bytes.bytes(), listInFlow, flowPath)) {
      if (!packet.nameTaken) return;
      // Another program made the packet meanwhile: it is appended to.
      forgetDirectoryNames(run, path);
      continue;
    }
    break;
  }

  // Marked only now that the packet holds it: a crash before this leaves
  // it to be packed again, never marked but missing.
  StoredMessageHeader& header = run.message.header;
  header.attribute &= static_cast<uint16_t>(~attributeMaskOfBoxes(run.config.clearBeforePack));
  header.attribute |= attributeMaskOfBoxes(run.config.setAfterPack);
  noteHeaderChanged(run);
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
  NewFile file;
  bool trying = run.log.dryRun != nullptr;
  std::string directory = splitPath(path).directory;
  if (!(trying ? wouldTakeNewFile(directory) : openNewFile(directory, file))) {
    writeLogf(run.log, LogMark::error, "Can't create %s", path.c_str());
    return;
  }

  FtnAddress destination, origin;
  parseAddress(request.destination, destination);
  std::string originText = request.origin;
  if (originText.empty()) originText = akaForZoneNet(run.akaList, run.config, destination);
  parseAddress(originText, origin);
  MemoryStream packet;
  bool ok = packet.file() != nullptr &&
            writePacketHeader(origin, destination, request.password, packet.file()) &&
            writeNewPackedMessage(run, request.fromName, request.fromText, request.toName,
                                  request.toText, request.subject, request.area, packet.file());
  if (ok) {
    expandTemplate(run, packet.file(), request.templateName);
    writeTearLine(packet.file());
    writeOriginLine(request.fromText, packet.file());
    std::fwrite("\r\0\0\0", 1, 4, packet.file());
    ok = !packet.bytes().empty() && (trying || writeAll(file.fd, packet.bytes()));
  }
  if (!ok) {
    closeNewFile(file);
    writeLogf(run.log, LogMark::error, "Can't write %s", path.c_str());
    return;
  }
  if (describeInstead(run.log, "write " + path + " (new packet)")) {
    writeLog(run.log, LogMark::file, "Created PKT");
    return;
  }
  // A name taken since the check draws another serial.
  bool published;
  while (!(published = publishNewFile(file, path)) && errno == EEXIST)
    path = newPacketPath(pktOutbound, nextSerial(run.msgidSerialCounter));
  if (!closeNewFile(file) && published) {
    std::remove(path.c_str());
    writeLogf(run.log, LogMark::error, "Can't write %s", path.c_str());
    return;
  }
  if (!published) {
    writeLogf(run.log, LogMark::error, "Can't create %s", path.c_str());
    return;
  }
  writeLog(run.log, LogMark::file, "Created PKT");
}
