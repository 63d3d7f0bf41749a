// Everything a tracker run loads at start-up and keeps until it ends,
// created in main and passed down by reference.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/lists.h"
#include "config/main_config.h"
#include "message/analysed_message.h"
#include "message/held_flags.h"
#include "message/log.h"
#include "message/stored_message.h"
#include "nodelist/node_index.h"

// An outbound packet as this run last left it.
struct WrittenPacket {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
};

struct RunContext {
  MainConfig config{};
  NodeIndex nodeIndex;
  std::vector<ScriptEntry> scriptList;
  std::vector<DomainEntry> domainList;
  std::vector<AkaEntry> akaList;
  Log log;
  AnalysedMessage message;
  DupeBase dupeBase;
  uint32_t msgidSerialCounter = 0;
  MessageNumbering numbering;
  // Outbound directories this run made or found there: each is made once.
  std::unordered_set<std::string> outboundDirectories;
  // What the run knows of its outbound packets (outbound/known_packets.h).
  std::unordered_map<std::string, WrittenPacket> writtenPackets;
  std::unordered_map<std::string, std::unordered_set<std::string>> knownDirectoryNames;
  // Seconds this run has waited for each busy node (by its outbound base),
  // and the nodes its BUSYSYSTEMSET flagged (outbound/node_busy.h).
  std::unordered_map<std::string, int> busyWaitSeconds;
  std::unordered_set<std::string> busyFlagsSet;
  // The node flags the run holds (outbound/node_busy.h).
  HeldFlags heldNodeFlags;
};
