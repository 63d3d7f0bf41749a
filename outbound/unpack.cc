#include "outbound/unpack.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/dirscan.h"
#include "common/fields.h"
#include "common/new_file.h"
#include "common/regular_file.h"
#include "common/write_all.h"
#include "outbound/packet.h"
#include "outbound/packet_reader.h"

namespace {
// Packed attribute bits a stored message keeps: Private, Crash, File
// attached, bit 10, the return receipts and Audit request.
constexpr uint16_t kUnpackedAttributes =
    Attribute::privateMail | Attribute::crash | Attribute::fileAttached | Attribute::bit10 |
    Attribute::returnReceiptRequest | Attribute::isReturnReceipt | Attribute::auditRequest;

// Packets may be large; they are read in big pieces, and a message is
// written in pieces of that size however long its text.
constexpr size_t kReadPiece = 1 << 20;

// "dirname" after an empty directory or one ending in a separator.
std::string joinPacketPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/' || directory.back() == '\\')
    return directory + name;
  return directory + "/" + name;
}

// Each file of an attach subject is taken from the packet's directory. A
// piece that names no file, or whose path does not fit the field, is
// dropped whole: a cut path would name another file.
std::string attachedFilesSubject(RunContext& run, const std::string& packedSubject,
                                 const std::string& fromDirectory) {
  constexpr size_t room = sizeof(StoredMessageHeader::subject) - 1;
  std::string subject, piece;
  size_t pos = 0;
  while ((pos = nextField(packedSubject, piece, pos, ' ')), !piece.empty()) {
    std::string name = splitPath(piece).name;
    std::string path = joinPacketPath(fromDirectory, name);
    size_t length = subject.size() + (subject.empty() ? 0 : 1) + path.size();
    if (name.empty() || name == "." || name == ".." || length > room) {
      writeLogf(run.log, LogMark::warning, "Attached file %s dropped", piece.c_str());
      continue;
    }
    if (!subject.empty()) subject += ' ';
    subject += path;
  }
  return subject;
}

StoredMessageHeader storedHeaderOf(RunContext& run, const PackedMessageStart& start,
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
    subject = attachedFilesSubject(run, subject, fromDirectory);
  setFieldText(header.subject, subject);
  return header;
}

// What a packet turned out to be when read through.
enum class PacketVerdict { netmail, damaged, notType2, echomail, unreadable, unwritten };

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

// Where the messages of a packet go.
struct MessageTarget {
  const std::string& directory;
  MessageCursor& cursor;
  std::string pending;  // bytes of the message not yet handed to its file
};

// Writes the header, the text as the reader yields it and one NUL into an
// unnamed file, published whole: one write for all but the longest texts.
// textWhole tells whether the text ended with its NUL.
bool writeStoredMessage(PacketReader& reader, const StoredMessageHeader& header,
                        MessageTarget& target, bool& textWhole) {
  NewFile file;
  if (!openNewFile(target.directory, file)) return false;
  std::string& pending = target.pending;
  pending.assign(reinterpret_cast<const char*>(&header), sizeof header);
  bool ok = true;
  std::string_view piece;
  PacketReader::TextPiece got;
  do {
    got = reader.readTextPiece(piece);
    if (pending.size() + piece.size() > kReadPiece) {
      ok = writeAll(file.fd, pending);
      pending.clear();
    }
    pending.append(piece);
  } while (ok && got == PacketReader::TextPiece::more);
  textWhole = got == PacketReader::TextPiece::end;
  pending += '\0';
  std::string name;
  ok = ok && writeAll(file.fd, pending) && target.cursor.publish(file, name);
  if (!closeNewFile(file) && ok) {
    std::remove(name.c_str());
    ok = false;
  }
  return ok;
}

// Reads the packet through: without a target only to judge it, with one
// writing each message as it is read.
PacketVerdict walkPacket(RunContext& run, PacketReader& reader, const std::string& fromDirectory,
                         MessageTarget* target) {
  PacketHeader header;
  std::memset(&header, 0, sizeof header);
  size_t headerRead = reader.read(&header, sizeof header);
  if (reader.failed()) return PacketVerdict::unreadable;
  if (header.packetType != kPacketType2) return PacketVerdict::notType2;
  if (headerRead < sizeof header) return PacketVerdict::damaged;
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
    if (strncasecmp(reader.peek(4).c_str(), "AREA", 4) == 0) return PacketVerdict::echomail;
    bool textWhole = false;
    if (target == nullptr)
      textWhole = reader.skipText();
    else if (!writeStoredMessage(reader, storedHeaderOf(run, start, fromDirectory), *target,
                                 textWhole))
      return PacketVerdict::unwritten;
    // A message cut by the packet's end is written as far as it goes.
    if (!textWhole || read != PackedRead::message) {
      whole = false;
      break;
    }
  }
  if (reader.failed()) return PacketVerdict::unreadable;
  return whole ? PacketVerdict::netmail : PacketVerdict::damaged;
}

// Why a packet stays in place.
void logKept(RunContext& run, PacketVerdict kind, const std::string& path) {
  switch (kind) {
    case PacketVerdict::notType2: writeLog(run.log, LogMark::warning, "Not a Type-2 packet"); break;
    case PacketVerdict::echomail:
      writeLog(run.log, LogMark::warning, "PKT contains echomail");
      break;
    case PacketVerdict::unreadable:
      writeLogf(run.log, LogMark::error, "Can't read %s", path.c_str());
      break;
    case PacketVerdict::unwritten:
      writeLog(run.log, LogMark::error, "Can't Create New Message");
      break;
    case PacketVerdict::netmail:
    case PacketVerdict::damaged: break;
  }
}

// A packet is read through before anything is written, so that one that
// stays (echomail, unreadable) leaves no messages that the next run would
// write again. A damaged one is linked aside first: its messages are
// written once, and the next run finds it only when it was killed on the
// way.
void unpackPacket(RunContext& run, PacketReader& reader, const std::string& path,
                  const std::string& fromDirectory, MessageTarget& target) {
  PacketVerdict kind = walkPacket(run, reader, fromDirectory, nullptr);
  std::string aside;
  if (kind == PacketVerdict::damaged) {
    aside = linkDamagedPacketAside(path);
    if (aside.empty()) {
      writeLogf(run.log, LogMark::error, "Damaged packet %s kept", path.c_str());
      return;
    }
  }
  if (kind == PacketVerdict::netmail || kind == PacketVerdict::damaged)
    kind = reader.rewind() ? walkPacket(run, reader, fromDirectory, &target)
                           : PacketVerdict::unreadable;
  if (kind != PacketVerdict::netmail && kind != PacketVerdict::damaged) {
    if (!aside.empty()) unlink(aside.c_str());
    logKept(run, kind, path);
    return;
  }
  std::remove(path.c_str());
  if (!aside.empty())
    writeLogf(run.log, LogMark::error, "Damaged packet %s kept as %s", path.c_str(), aside.c_str());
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
  MessageTarget target{toDirectory, cursor, {}};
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
    unpackPacket(run, reader, path, fromDirectory, target);
    std::fclose(file);
  } while (findNext(found) == 0);
}
