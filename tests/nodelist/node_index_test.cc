/*
 * Checks the 8-byte index record and the lookup built from a file of such records. The helper
 * encodes records into a byte string, the tests write it to a temporary file, and NodeIndex loads
 * that file and answers queries by address.
 */
#include "nodelist/node_index.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {
std::string records(std::initializer_list<NodeIndexRecord> list) {
  std::string bytes;
  for (const NodeIndexRecord& record : list) {
    unsigned char encoded[8];
    encodeNodeIndexRecord(record, encoded);
    bytes.append(reinterpret_cast<char*>(encoded), 8);
  }
  return bytes;
}
}  // namespace

TEST(NodeIndexRecord, LittleEndianFieldsInOrder) {
  // Net 450 is 0x01c2 and is stored as c2 01. The explicit length 8 is needed because the literal
  // contains zero bytes.
  EXPECT_EQ(records({{2, 450, 0x1234, 5}}), std::string("\x02\x00\xc2\x01\x34\x12\x05\x00", 8));
}

TEST(NodeIndex, ListedOnZoneNetNodeIgnoringPoint) {
  TempDir dir;
  std::string name = dir.file("kelvane.ndx");
  NodeIndex index;
  EXPECT_EQ(index.load(name.c_str()), NodeIndex::Load::missing);
  EXPECT_FALSE(index.isListed({2, 450, 17, 0}));

  // The records are out of order, one occurs twice and four stray bytes follow; the load must
  // still succeed.
  dir.write("kelvane.ndx",
            records({{2, 450, 17, 0}, {2, 450, 0, 0}, {2, 450, 100, 5}, {2, 450, 17, 0}}) +
                "\x01\x02\x03\x04");
  ASSERT_EQ(index.load(name.c_str()), NodeIndex::Load::loaded);
  EXPECT_TRUE(index.isListed({2, 450, 17, 0}));
  EXPECT_TRUE(index.isListed({2, 450, 17, 7}));
  EXPECT_TRUE(index.isListed({2, 450, 0, 0}));
  EXPECT_TRUE(index.isListed({2, 450, 100, 0}));
  EXPECT_FALSE(index.isListed({2, 450, 1, 0}));
  EXPECT_FALSE(index.isListed({3, 450, 17, 0}));
}

TEST(NodeIndex, ShortFilesAndPartialRecords) {
  TempDir dir;
  std::string name = dir.file("kelvane.ndx");
  NodeIndex index;
  dir.write("kelvane.ndx", "");
  EXPECT_EQ(index.load(name.c_str()), NodeIndex::Load::empty);
  // Seven bytes are one short of a record, so the file counts as empty. Below, 12 bytes give one
  // record and 20 give two.
  dir.write("kelvane.ndx", std::string(7, '\0'));
  EXPECT_EQ(index.load(name.c_str()), NodeIndex::Load::empty);
  dir.write("kelvane.ndx", records({{1, 2, 3, 0}}) + "1234");
  EXPECT_EQ(index.load(name.c_str()), NodeIndex::Load::loaded);
  EXPECT_EQ(index.size(), 1u);
  dir.write("kelvane.ndx", records({{1, 2, 3, 0}, {1, 2, 4, 0}}) + "1234");
  index.load(name.c_str());
  EXPECT_EQ(index.size(), 2u);
}

TEST(NodeIndex, RecordsAcrossReadChunksAllLoad) {
  TempDir dir;
  std::string bytes;
  // The 20000 records take 160000 bytes and are written in descending order, so lookups cannot
  // rely on a sorted file.
  for (uint16_t node = 20000; node > 0; --node) bytes += records({{2, 5000, node, 0}});
  dir.write("kelvane.ndx", bytes);
  NodeIndex index;
  ASSERT_EQ(index.load(dir.file("kelvane.ndx").c_str()), NodeIndex::Load::loaded);
  EXPECT_EQ(index.size(), 20000u);
  EXPECT_TRUE(index.isListed({2, 5000, 1, 0}));
  EXPECT_TRUE(index.isListed({2, 5000, 20000, 0}));
  EXPECT_FALSE(index.isListed({2, 5000, 20001, 0}));
}
