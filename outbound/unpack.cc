#include "outbound/unpack.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/dirscan.h"
#include "common/fields.h"
#include "outbound/packet.h"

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

// Reads a packet through a buffer that the whole /U run shares.
class PacketReader {
 public:
  PacketReader(FILE* file, std::vector<char>& buffer) : file_(file), buffer_(buffer) {}

  // Up to count bytes; fewer only at the end of the packet.
  size_t read(void* out, size_t count) {
    size_t copied = 0;
    while (copied < count && available(1)) {
      size_t piece = std::min(count - copied, end_ - position_);
      std::memcpy(static_cast<char*>(out) + copied, &buffer_[position_], piece);
      position_ += piece;
      copied += piece;
    }
    return copied;
  }

  // A NUL-terminated string of at most 254 characters: a 255th character
  // is read and dropped, and what follows it is the next string.
  std::string readString() {
    std::string text;
    for (size_t taken = 0; taken <= kTextMax && available(1); ++taken) {
      char c = buffer_[position_++];
      if (c == 0) break;
      if (taken < kTextMax) text += c;
    }
    return text;
  }

  // The next bytes without taking them (fewer at the end of the packet).
  std::string peek(size_t count) {
    available(count);
    return std::string(&buffer_[position_], std::min(count, end_ - position_));
  }

  // Appends the text up to its NUL (taken, not appended) or the end.
  void readText(std::string& out) {
    while (available(1)) {
      const char* start = &buffer_[position_];
      size_t length = end_ - position_;
      const void* nul = std::memchr(start, 0, length);
      size_t piece = nul ? static_cast<const char*>(nul) - start : length;
      out.append(start, piece);
      position_ += piece;
      if (nul) {
        ++position_;
        return;
      }
    }
  }

  bool failed() const { return std::ferror(file_) != 0; }

 private:
  // True when at least count bytes are buffered, reading more as needed.
  bool available(size_t count) {
    if (end_ - position_ >= count) return true;
    std::memmove(buffer_.data(), &buffer_[position_], end_ - position_);
    end_ -= position_;
    position_ = 0;
    while (end_ < count && !std::feof(file_) && !std::ferror(file_))
      end_ += std::fread(&buffer_[end_], 1, buffer_.size() - end_, file_);
    return end_ >= count;
  }

  FILE* file_;
  std::vector<char>& buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
};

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

StoredMessageHeader storedHeaderOf(const PackedMessageHeader& packed, PacketReader& reader,
                                   const std::string& fromDirectory) {
  StoredMessageHeader header;
  std::memset(&header, 0, sizeof header);
  setFieldText(header.dateTime, reader.readString());
  setFieldText(header.toUserName, reader.readString());
  setFieldText(header.fromUserName, reader.readString());
  std::string subject = reader.readString();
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

enum class PacketOutcome { unpacked, kept, unreadable };

// Writes one stored message in a single write; a file that could not be
// written whole is removed again.
bool writeStoredMessage(MessageCursor& cursor, const std::string& bytes) {
  std::string name;
  int fd = cursor.openNext(name);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    written += static_cast<size_t>(got);
  }
  bool ok = close(fd) == 0 && written == bytes.size();
  if (!ok) std::remove(name.c_str());
  return ok;
}

PacketOutcome unpackPacket(RunContext& run, PacketReader& reader, const std::string& fromDirectory,
                           MessageCursor& cursor) {
  PacketHeader header;
  std::memset(&header, 0, sizeof header);
  reader.read(&header, sizeof header);
  if (reader.failed()) return PacketOutcome::unreadable;
  if (header.packetType != kPacketType2) {
    writeLog(run.log, LogMark::warning, "Not a Type-2 packet");
    return PacketOutcome::kept;
  }
  std::string message;
  for (;;) {
    PackedMessageHeader packed;
    // A short read or the closing zero word ends the packet.
    if (reader.read(&packed, sizeof packed) < sizeof packed || packed.messageType == 0) break;
    StoredMessageHeader stored = storedHeaderOf(packed, reader, fromDirectory);
    if (strncasecmp(reader.peek(4).c_str(), "AREA", 4) == 0) {
      writeLog(run.log, LogMark::warning, "PKT contains echomail");
      return PacketOutcome::kept;
    }
    message.assign(reinterpret_cast<const char*>(&stored), sizeof stored);
    reader.readText(message);
    message += '\0';
    if (!writeStoredMessage(cursor, message)) {
      writeLog(run.log, LogMark::error, "Can't Create New Message");
      return PacketOutcome::kept;
    }
  }
  return reader.failed() ? PacketOutcome::unreadable : PacketOutcome::unpacked;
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
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      writeLogf(run.log, LogMark::error, "Can't open %s", path.c_str());
      continue;
    }
    PacketReader reader(file, buffer);
    PacketOutcome outcome = unpackPacket(run, reader, fromDirectory, cursor);
    std::fclose(file);
    if (outcome == PacketOutcome::unreadable)
      writeLogf(run.log, LogMark::error, "Can't read %s", path.c_str());
    if (outcome == PacketOutcome::unpacked) std::remove(path.c_str());
  } while (findNext(found) == 0);
}
