#include "outbound/packet_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
FILE* fileHolding(const std::string& bytes) {
  FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

// A packet's bytes in a file read through a buffer of the given size.
struct FileReader {
  FILE* file;
  std::vector<char> buffer;
  PacketReader reader;

  FileReader(const std::string& bytes, size_t bufferSize)
      : file(fileHolding(bytes)), buffer(bufferSize), reader(file, buffer) {}
  ~FileReader() { std::fclose(file); }
};

// Every piece of the next text, and how it ended.
std::vector<std::string> pieces(PacketReader& reader, PacketReader::TextPiece& ended) {
  std::vector<std::string> out;
  std::string_view piece;
  while ((ended = reader.readTextPiece(piece)) == PacketReader::TextPiece::more)
    out.emplace_back(piece);
  if (!piece.empty()) out.emplace_back(piece);
  return out;
}
}  // namespace

// A text longer than the buffer comes in pieces no longer than the buffer;
// its NUL is taken, not handed on, and the next text starts after it.
TEST(PacketReader, TextComesInPiecesOfTheBuffer) {
  FileReader f(std::string("hello world\0next\0tail", 21), 4);
  PacketReader::TextPiece ended;
  std::vector<std::string> got = pieces(f.reader, ended);
  EXPECT_EQ(ended, PacketReader::TextPiece::end);
  std::string whole;
  for (const std::string& piece : got) {
    EXPECT_LE(piece.size(), 4u);
    whole += piece;
  }
  EXPECT_EQ(whole, "hello world");
  EXPECT_EQ(f.reader.offset(), 12u);

  std::string next;
  EXPECT_TRUE(f.reader.readText(next));
  EXPECT_EQ(next, "next");
  EXPECT_FALSE(f.reader.skipText());  // "tail" has no NUL
  EXPECT_EQ(f.reader.offset(), 21u);
  std::string_view piece;
  EXPECT_EQ(f.reader.readTextPiece(piece), PacketReader::TextPiece::cut);
  EXPECT_TRUE(piece.empty());
}

// The second pass over a packet sees the same bytes as the first, whether
// the buffer held it whole or not, and for bytes in memory.
TEST(PacketReader, RewindReadsTheSameBytesAgain) {
  const std::string bytes("first text\0second\0", 18);
  for (size_t bufferSize : {3, 64}) {
    FileReader f(bytes, bufferSize);
    for (int pass = 0; pass < 2; ++pass) {
      std::string a, b;
      EXPECT_TRUE(f.reader.readText(a));
      EXPECT_TRUE(f.reader.readText(b));
      EXPECT_EQ(a + "|" + b, "first text|second") << bufferSize << " " << pass;
      EXPECT_EQ(f.reader.offset(), bytes.size());
      EXPECT_TRUE(f.reader.rewind());
    }
  }
  PacketReader memory(bytes);
  memory.skipText();
  ASSERT_TRUE(memory.rewind());
  std::string a;
  EXPECT_TRUE(memory.readText(a));
  EXPECT_EQ(a, "first text");
}

// A look further ahead than the buffer holds gives what it holds.
TEST(PacketReader, PeekStopsAtTheBuffer) {
  FileReader f(std::string(100, 'p'), 8);
  EXPECT_EQ(f.reader.peek(50), std::string(8, 'p'));
  EXPECT_EQ(f.reader.offset(), 0u);
}
