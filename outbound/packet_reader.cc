/*
 * Hands out a packet's bytes in order, either from memory or from a file through one buffer that
 * is refilled as it empties. All reading goes through available(), which moves the unread bytes to
 * the front of the buffer before it reads more, so the piece that readTextPiece returns is good
 * only until the next call that refills. readPackedMessageStart builds on read and readString and
 * leaves the reader at the text, which must be taken or skipped before the next message can start.
 */
#include "outbound/packet_reader.h"

#include <algorithm>
#include <cstring>

#include "common/fields.h"

PacketReader::PacketReader(FILE* file, std::vector<char>& buffer)
    : file_(file), buffer_(&buffer), data_(buffer.data()) {}

PacketReader::PacketReader(std::string_view bytes) : data_(bytes.data()), end_(bytes.size()) {}

size_t PacketReader::read(void* out, size_t count) {
  size_t copied = 0;
  while (copied < count && available(1)) {
    size_t piece = std::min(count - copied, end_ - position_);
    std::memcpy(static_cast<char*>(out) + copied, data_ + position_, piece);
    position_ += piece;
    copied += piece;
  }
  return copied;
}

bool PacketReader::readString(std::string& text) {
  text.clear();
  for (size_t taken = 0; taken <= kTextMax; ++taken) {
    if (!available(1)) return false;
    char c = data_[position_++];
    if (c == 0) return true;
    if (taken < kTextMax) text += c;
  }
  return true;
}

std::string PacketReader::peek(size_t count) {
  // The result is not needed: when fewer bytes can be had, end_ - position_ caps the copy.
  available(count);
  return std::string(data_ + position_, std::min(count, end_ - position_));
}

PacketReader::TextPiece PacketReader::readTextPiece(std::string_view& piece) {
  piece = {};
  if (!available(1)) return TextPiece::cut;
  const char* start = data_ + position_;
  size_t length = end_ - position_;
  const void* nul = std::memchr(start, 0, length);
  piece = {start, nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : length};
  position_ += piece.size() + (nul ? 1 : 0);
  return nul ? TextPiece::end : TextPiece::more;
}

bool PacketReader::readText(std::string& out) {
  std::string_view piece;
  TextPiece got;
  while ((got = readTextPiece(piece)) == TextPiece::more) out.append(piece);
  out.append(piece);
  return got == TextPiece::end;
}

bool PacketReader::skipText() {
  std::string_view piece;
  TextPiece got;
  while ((got = readTextPiece(piece)) == TextPiece::more) {
  }
  return got == TextPiece::end;
}

bool PacketReader::rewind() {
  // Nothing has been dropped from the buffer yet, so its first byte is still the packet's first
  // and moving position_ back is enough.
  if (file_ == nullptr || shifted_ == 0) {
    position_ = 0;
    return true;
  }
  position_ = end_ = shifted_ = 0;
  // available() stops at an end-of-file or error flag, so both have to go before the packet can be
  // read again.
  std::clearerr(file_);
  return std::fseek(file_, 0, SEEK_SET) == 0;
}

// True when at least count bytes are buffered, reading more as needed (never
// more than the buffer holds).
bool PacketReader::available(size_t count) {
  if (end_ - position_ >= count) return true;
  if (file_ == nullptr) return false;
  std::vector<char>& buffer = *buffer_;
  std::memmove(buffer.data(), &buffer[position_], end_ - position_);
  end_ -= position_;
  shifted_ += position_;
  position_ = 0;
  while (end_ < count && end_ < buffer.size() && !std::feof(file_) && !std::ferror(file_))
    end_ += std::fread(&buffer[end_], 1, buffer.size() - end_, file_);
  return end_ >= count;
}

PackedRead readPackedMessageStart(PacketReader& reader, PackedMessageStart& message) {
  std::memset(&message.header, 0, sizeof message.header);
  // The type word alone first, so that nothing after a closing word is taken.
  constexpr size_t typeSize = sizeof message.header.messageType;
  size_t got = reader.read(&message.header, typeSize);
  if (got == typeSize && message.header.messageType == 0) return PackedRead::closingWord;
  got += reader.read(reinterpret_cast<char*>(&message.header) + typeSize,
                     sizeof message.header - typeSize);
  if (got < sizeof message.header) return PackedRead::cutHeader;
  bool whole = true;
  // readString comes before && so that a cut string does not stop the work: the strings after it
  // are still cleared, not left with an earlier message's words.
  for (std::string* s : {&message.dateTime, &message.toName, &message.fromName, &message.subject})
    whole = reader.readString(*s) && whole;
  return whole ? PackedRead::message : PackedRead::cutStrings;
}
