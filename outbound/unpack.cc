#include "outbound/unpack.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/dirscan.h"
#include "common/fields.h"
#include "common/regular_file.h"
#include "common/write_all.h"
#include "outbound/packet.h"
#include "outbound/packet_reader.h"

namespace {
// Packed attribute bits a stored message keeps: Private, Crash, File
// attached, bit 10, the return receipts and Audit request.
constexpr uint16_t kUnpackedAttributes = 0x7413;

// Packets may be large; they are read in big pieces.
constexpr size_t kReadPiece = 1 << 20;

// "dirname" after an empty directory or one ending in a separator.
std::string joinPacketPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/' || directory.back() == '\\')
    return directory + name;
  return directory + "/" + name;
}

// Each file of an attach subject is taken from the packet's directory.
std::string attachedFilesSubject(const std::string& packedSubject,
                                 const std::string& fromDirectory) {
  std::string subject, piece;
  size_t pos = 0;
  while ((pos = nextField(packedSubject, piece, pos, ' ')), !piece.empty()) {
    if (!subject.empty()) subject += ' ';
    subject += joinPacketPath(fromDirectory, splitPath(piece).name);
  }
  return subject;
}

StoredMessageHeader storedHeaderOf(const PackedMessageStart& start,
                                   const std::string& fromDirectory) {
  const PackedMessageHeader& packed = start.header;
  StoredMessageHeader header;
  std::memset(&header, 0, sizeof header);
  setFieldText(header.dateTime, start.dateTime);
  setFieldText(header.toUserName, start.toName);
  setFieldText(header.fromUserName, start.fromName);
  std::string subject = start.subject;
  header.destNode = packed.destNode;
  header.origNode = packed.origNode;
  header.cost = packed.cost;
  header.origNet = packed.origNet;
  header.destNet = packed.destNet;
  header.attribute = packed.attribute & kUnpackedAttributes;
  if (header.attribute & Attribute::fileAttached)
    subject = attachedFilesSubject(subject, fromDirectory);
  setFieldText(header.subject, subject);
  return header;
}

enum class PacketOutcome { unpacked, kept, unreadable, damaged };

// After the closing word only transfer padding (zeros, ^Z) may follow;
// anything else may be mail that was not read, so the packet is kept.
bool onlyPaddingFollows(PacketReader& reader) {
  std::string rest;
  while (!(rest = reader.peek(1 << 16)).empty()) {
    if (rest.find_first_not_of(std::string("\0\x1a", 2)) != std::string::npos) return false;
    reader.read(rest.data(), rest.size());
  }
  return true;
}

// A damaged packet is set aside under the name ".bad" (never over another
// file) so that the next run does not unpack its messages again.
void setDamagedPacketAside(RunContext& run, const std::string& path) {
  std::string aside = path.substr(0, path.size() - 4) + ".bad";
  if (link(path.c_str(), aside.c_str()) == 0 && unlink(path.c_str()) == 0)
    writeLogf(run.log, LogMark::error, "Damaged packet %s kept as %s", path.c_str(), aside.c_str());
  else
    writeLogf(run.log, LogMark::error, "Damaged packet %s kept", path.c_str());
}

// Writes one stored message in a single write into an unnamed file and
// publishes it only once whole.
bool writeStoredMessage(MessageCursor& cursor, const std::string& directory,
                        const std::string& bytes) {
  NewFile file;
  if (!openNewFile(directory, file)) return false;
  std::string name;
  bool ok = writeAll(file.fd, bytes) && cursor.publish(file, name);
  if (!closeNewFile(file) && ok) {
    std::remove(name.c_str());
    ok = false;
  }
  return ok;
}

PacketOutcome unpackPacket(RunContext& run, PacketReader& reader, const std::string& fromDirectory,
                           const std::string& toDirectory, MessageCursor& cursor) {
  PacketHeader header;
  std::memset(&header, 0, sizeof header);
  size_t headerRead = reader.read(&header, sizeof header);
  if (reader.failed()) return PacketOutcome::unreadable;
  if (header.packetType != kPacketType2) {
    writeLog(run.log, LogMark::warning, "Not a Type-2 packet");
    return PacketOutcome::kept;
  }
  if (headerRead < sizeof header) return PacketOutcome::damaged;
  std::string message;
  bool whole = true;
  for (;;) {
    PackedMessageStart start;
    // A short read or the closing zero word ends the packet.
    PackedRead read = readPackedMessageStart(reader, start);
    if (read == PackedRead::cutHeader) break;
    if (read == PackedRead::closingWord) {
      whole = onlyPaddingFollows(reader);
      break;
    }
    StoredMessageHeader stored = storedHeaderOf(start, fromDirectory);
    if (strncasecmp(reader.peek(4).c_str(), "AREA", 4) == 0) {
      writeLog(run.log, LogMark::warning, "PKT contains echomail");
      return PacketOutcome::kept;
    }
    message.assign(reinterpret_cast<const char*>(&stored), sizeof stored);
    // A message cut by the packet's end is written as far as it goes.
    whole = reader.readText(message) && read == PackedRead::message;
    message += '\0';
    if (!writeStoredMessage(cursor, toDirectory, message)) {
      writeLog(run.log, LogMark::error, "Can't Create New Message");
      return PacketOutcome::kept;
    }
    if (!whole) break;
  }
  if (reader.failed()) return PacketOutcome::unreadable;
  return whole ? PacketOutcome::unpacked : PacketOutcome::damaged;
}
}  // namespace

void unpackPackets(RunContext& run, const std::string& fromDirectory,
                   const std::string& toDirectory) {
  FindState found;
  if (findFirst(joinPacketPath(fromDirectory, "*.pkt"), found) != 0) {
    writeLog(run.log, LogMark::warning, "No PKT files found");
    return;
  }
  MessageCursor cursor(toDirectory, run.config, run.log, run.numbering);
  std::vector<char> buffer(kReadPiece);
  do {
    std::string path = joinPacketPath(fromDirectory, found.foundName);
    writeLogf(run.log, LogMark::netmail, "Unpacking %s", path.c_str());
    FILE* file = openRegularStream(path, "rb");
    if (file == nullptr) {
      writeLogf(run.log, LogMark::error, "Can't open %s", path.c_str());
      continue;
    }
    PacketReader reader(file, buffer);
    PacketOutcome outcome = unpackPacket(run, reader, fromDirectory, toDirectory, cursor);
    std::fclose(file);
    if (outcome == PacketOutcome::unreadable)
      writeLogf(run.log, LogMark::error, "Can't read %s", path.c_str());
    if (outcome == PacketOutcome::unpacked) std::remove(path.c_str());
    if (outcome == PacketOutcome::damaged) setDamagedPacketAside(run, path);
  } while (findNext(found) == 0);
}
