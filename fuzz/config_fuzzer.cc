// Input: read as kelvane.cfg, as each of the three list files and as the
// node index. What was read is used the way the tracker uses it, records
// must come back the same after being written and read again, and every
// whole index record must be listed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/fields.h"
#include "config/lists.h"
#include "config/main_config.h"
#include "fuzz/sandbox.h"
#include "nodelist/node_index.h"

namespace {
// Reads the file as a list of Record, writes the list to "copy" and reads that back. The abort is
// what makes the fuzzer report a difference.
template <typename Record>
std::vector<Record> readAndRoundTrip(const char* fileName) {
  std::vector<Record> records, again;
  // Input that doesn't load as this kind of list is no failure, so the round trip is skipped.
  if (readListFile(fileName, records) != ListRead::loaded) return records;
  // The order matters: the counts must be known to agree before memcmp reads both arrays.
  if (!writeListFile("copy", records) || readListFile("copy", again) != ListRead::loaded ||
      again.size() != records.size() ||
      std::memcmp(again.data(), records.data(), records.size() * sizeof(Record)) != 0)
    std::abort();
  return records;
}

void checkMainConfig(const char* fileName, MainConfig& config) {
  ConfigRead read = readMainConfig(config, fileName);
  // A record with a bad version is still written and reread, and the second read has to give the
  // same verdict.
  if (read != ConfigRead::ok && read != ConfigRead::badVersion) return;
  MainConfig again;
  if (!writeConfigFile(config, "copy.cfg") || readMainConfig(again, "copy.cfg") != read ||
      std::memcmp(&again, &config, sizeof config) != 0)
    std::abort();
}

void checkNodeIndex(const char* fileName, const uint8_t* data, size_t size) {
  NodeIndex index;
  index.load(fileName);
  // Leftover bytes shorter than a record are not checked.
  for (size_t at = 0; at + kNodeIndexRecordSize <= size; at += kNodeIndexRecordSize) {
    NodeIndexRecord record = decodeNodeIndexRecord(data + at);
    // The lookup uses point 0, even where the record has a point.
    if (!index.isListed({record.zone, record.net, record.node, 0})) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One sandbox serves all inputs; each input enters and leaves it.
  static Sandbox sandbox;
  sandbox.enter();
  Sandbox::write("input", {reinterpret_cast<const char*>(data), size});

  MainConfig config;
  checkMainConfig("input", config);
  std::vector<ScriptEntry> scripts = readAndRoundTrip<ScriptEntry>("input");
  std::vector<DomainEntry> domains = readAndRoundTrip<DomainEntry>("input");
  std::vector<AkaEntry> akas = readAndRoundTrip<AkaEntry>("input");
  checkNodeIndex("input", data, size);

  // From here on the results are dropped: the calls only have to survive whatever the fields hold.
  for (const ScriptEntry& script : scripts) fieldText(script.scriptPath);
  FtnAddress mainAddress;
  parseAddress(fieldText(config.mainAddress), mainAddress);
  for (const AkaEntry& aka : akas) {
    FtnAddress towards;
    parseAddress(fieldText(aka.akaAddress), towards);
    std::string own = akaForZoneNet(akas, config, towards);
    const DomainEntry* domain = domainForAddress(domains, towards.zone, addressDomain(own));
    // No domain may match, so the pointer is tested before use.
    if (domain != nullptr) zoneDirectoryOf(*domain, towards.zone);
  }
  if (const DomainEntry* domain = domainForAddress(domains, mainAddress.zone, "")) {
    zoneDirectoryOf(*domain, mainAddress.zone);
  }
  attributeMaskOfBoxes(config.clearBeforePack);
  attributeMaskOfBoxes(config.setAfterPack);
  sandbox.leave();
  return 0;
}
