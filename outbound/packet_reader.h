// Reads a Type-2 packet in order: its header, then each packed message's
// header, strings and text. The same reader serves the unpacker (a file read
// in large pieces) and the inspector (bytes already in memory).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "outbound/packet.h"

class PacketReader {
 public:
  // A file read through a buffer that the caller may share between packets.
  PacketReader(FILE* file, std::vector<char>& buffer);
  // Bytes that outlive the reader.
  explicit PacketReader(std::string_view bytes);

  // Up to count bytes; fewer only at the end of the packet.
  size_t read(void* out, size_t count);

  // A NUL-terminated string of at most 254 characters: a 255th character
  // is read and dropped, and what follows it is the next string. False when
  // the packet ends before the NUL.
  bool readString(std::string& text);

  // The next bytes without taking them (fewer at the end of the packet, or
  // past what the buffer holds).
  std::string peek(size_t count);

  enum class TextPiece { more, end, cut };
  // Takes the next piece of a text, at most what the buffer holds: end when
  // its NUL (taken, not part of the piece) closed it, cut when the packet
  // ended before the NUL. A text of any length thus needs no more memory
  // than the buffer.
  TextPiece readTextPiece(std::string_view& piece);

  // Appends the text up to its NUL (taken, not appended) or the end; false
  // when the packet ends before the NUL.
  bool readText(std::string& out);
  // The same, keeping nothing.
  bool skipText();

  // Back to the start of the packet; a packet that the buffer held whole is
  // not read again. False when the file cannot be positioned.
  bool rewind();

  // How many bytes have been taken from the start of the packet.
  size_t offset() const { return shifted_ + position_; }
  bool failed() const { return file_ != nullptr && std::ferror(file_) != 0; }

 private:
  bool available(size_t count);

  FILE* file_ = nullptr;
  std::vector<char>* buffer_ = nullptr;
  const char* data_;
  size_t position_ = 0;
  size_t end_ = 0;
  size_t shifted_ = 0;  // bytes dropped from the front of the buffer
};

// A packed message's header and its four strings, its text still unread.
struct PackedMessageStart {
  PackedMessageHeader header;
  std::string dateTime;
  std::string toName;
  std::string fromName;
  std::string subject;
};

enum class PackedRead {
  message,      // header and strings whole
  closingWord,  // the zero word that ends the packet
  cutHeader,    // the packet ends inside the header
  cutStrings    // the packet ends inside a string: the strings hold what was there
};

// The next packed message up to its text; where a cut packet ends is the
// reader's offset.
PackedRead readPackedMessageStart(PacketReader& reader, PackedMessageStart& message);
