/*
 * Converts index records to and from their file bytes and answers whether an address is listed.
 * load decodes the file in chunks, add collects one key per record, and finish sorts the keys and
 * removes repeats, which the binary search in isListed relies on.
 */
#include "nodelist/node_index.h"

#include <algorithm>
#include <memory>

// Packs the three numbers so that keys sort by zone, then net, then node: 2:450/17 becomes 2 *
// 2^32 + 450 * 65536 + 17 = 8619425809. The zone is widened first because its shift needs more
// than 32 bits.
static uint64_t keyOf(uint16_t zone, uint16_t net, uint16_t node) {
  return (uint64_t{zone} << 32) | (uint64_t{net} << 16) | node;
}

void encodeNodeIndexRecord(const NodeIndexRecord& record, unsigned char out[8]) {
  const uint16_t fields[4] = {record.zone, record.net, record.node, record.point};
  // Low byte first whatever the host's own order: 450, or 0x01C2, is written as C2 01.
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = static_cast<unsigned char>(fields[i] & 0xFF);
    out[2 * i + 1] = static_cast<unsigned char>(fields[i] >> 8);
  }
}

NodeIndexRecord decodeNodeIndexRecord(const unsigned char in[8]) {
  auto field = [in](int i) { return static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)); };
  return NodeIndexRecord{field(0), field(1), field(2), field(3)};
}

bool writeNodeIndexRecord(FILE* file, const NodeIndexRecord& record) {
  unsigned char bytes[kNodeIndexRecordSize];
  encodeNodeIndexRecord(record, bytes);
  return fwrite_unlocked(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

NodeIndex::Load NodeIndex::load(const char* fileName) {
  keys_.clear();
  FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return Load::missing;
  constexpr size_t kChunkRecords = 8192;
  auto chunk = std::make_unique<unsigned char[]>(kChunkRecords * kNodeIndexRecordSize);
  size_t carried = 0;  // bytes of a record split across two reads
  for (;;) {
    size_t got =
        std::fread(chunk.get() + carried, 1, kChunkRecords * kNodeIndexRecordSize - carried, file);
    size_t available = carried + got;
    size_t whole = available / kNodeIndexRecordSize;
    for (size_t i = 0; i < whole; ++i) add(decodeNodeIndexRecord(chunk.get() + i * 8));
    carried = available % kNodeIndexRecordSize;
    if (got == 0) break;
    // Moves the start of a split record to the front, where the next read continues behind it.
    std::copy_n(chunk.get() + whole * 8, carried, chunk.get());
  }
  std::fclose(file);
  finish();
  return keys_.empty() ? Load::empty : Load::loaded;
}

void NodeIndex::add(const NodeIndexRecord& record) {
  uint64_t key = keyOf(record.zone, record.net, record.node);
  // One key below its predecessor is enough to make finish sort; an index already in order skips
  // that.
  if (!keys_.empty() && key < keys_.back()) sorted_ = false;
  keys_.push_back(key);
}

void NodeIndex::finish() {
  if (!sorted_) std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  keys_.shrink_to_fit();
  sorted_ = true;
}

bool NodeIndex::isListed(const FtnAddress& address) const {
  return std::binary_search(keys_.begin(), keys_.end(),
                            keyOf(address.zone, address.net, address.node));
}
