// kelvane.ndx: a bare sequence of 8-byte records (zone, net, node, point,
// each uint16 little-endian). An address is listed when some record has its
// zone, net and node; the point takes no part.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/address.h"

inline constexpr const char* kNodeIndexName = "kelvane.ndx";
inline constexpr size_t kNodeIndexRecordSize = 8;

struct NodeIndexRecord {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

void encodeNodeIndexRecord(const NodeIndexRecord& record, unsigned char out[kNodeIndexRecordSize]);
NodeIndexRecord decodeNodeIndexRecord(const unsigned char in[kNodeIndexRecordSize]);

// Appends one record; false on a write error.
bool writeNodeIndexRecord(FILE* file, const NodeIndexRecord& record);

// The tracker's copy of the index: sorted keys of zone, net and node, so a
// lookup costs the same whatever the size of the nodelist.
class NodeIndex {
 public:
  enum class Load { loaded, missing, empty };

  // Reads whole records until a short read; a trailing partial one is dropped.
  Load load(const char* fileName = kNodeIndexName);
  bool isListed(const FtnAddress& address) const;
  // Distinct zone:net/node triples held.
  size_t size() const { return keys_.size(); }

 private:
  void add(const NodeIndexRecord& record);
  void finish();
  std::vector<uint64_t> keys_;
  bool sorted_ = true;
};
