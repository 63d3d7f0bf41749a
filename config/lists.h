// The list files beside kelvane.cfg: kelvane.msk (scripts), kelvane.dmn
// (domains and their outbounds) and kelvane.aka (own addresses by zone and
// net). Each is a bare sequence of fixed-size records in list order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/address.h"
#include "config/main_config.h"

#pragma pack(push, 1)
struct ScriptEntry {
  char scriptPath[255];
};

struct DomainEntry {
  char domainName[255];
  char domainOutbound[255];
  uint8_t isDefault;
  uint8_t hasMainZone;
  uint16_t mainZone;
  char zonesInDomain[255];
  uint8_t reserved;
};

struct AkaEntry {
  char akaZone[255];
  char akaNet[255];
  char akaAddress[255];
};
#pragma pack(pop)

static_assert(sizeof(ScriptEntry) == 255);
static_assert(sizeof(DomainEntry) == 770);
static_assert(offsetof(DomainEntry, domainOutbound) == 255);
static_assert(offsetof(DomainEntry, isDefault) == 510);
static_assert(offsetof(DomainEntry, hasMainZone) == 511);
static_assert(offsetof(DomainEntry, mainZone) == 512);
static_assert(offsetof(DomainEntry, zonesInDomain) == 514);
static_assert(sizeof(AkaEntry) == 765);
static_assert(offsetof(AkaEntry, akaNet) == 255);
static_assert(offsetof(AkaEntry, akaAddress) == 510);

inline constexpr const char* kScriptListName = "kelvane.msk";
inline constexpr const char* kDomainListName = "kelvane.dmn";
inline constexpr const char* kAkaListName = "kelvane.aka";

enum class ListRead { loaded, missing, unreadable, empty };

// Reads whole records until one is short; a partial record at the end is
// dropped. empty: the file exists but holds no whole record. missing only
// when there is no such file; one that cannot be opened or read is
// unreadable (and records stay empty).
template <typename Record>
ListRead readListFile(const char* fileName, std::vector<Record>& records);

// Replaces the file with the records (through a temporary file renamed over
// it); false, the old file untouched, when it cannot be written.
template <typename Record>
bool writeListFile(const char* fileName, const std::vector<Record>& records);

struct ListFiles {
  std::vector<ScriptEntry> scripts;
  std::vector<DomainEntry> domains;
  std::vector<AkaEntry> akas;
};

// Setup program: loads all three with its console lines; missing or empty
// files give empty lists; an unreadable file ("Fatal : Can't read <name>")
// ends the program with status 1, lack of memory with status 2, or 8 for
// the AKA list.
void loadListFiles(ListFiles& lists);

// Setup program: writes all three, leaving out scripts with an empty path
// and AKAs with any empty field; returns the names of the files that could
// not be written, for the caller to report.
std::vector<std::string> writeListFiles(const ListFiles& lists);

// The own address to use towards an address: the first AKA of its zone and
// net, else mainAddress.
std::string akaForZoneNet(const std::vector<AkaEntry>& akas, const MainConfig& config,
                          const FtnAddress& towards);

// The first domain named like the domain text, else the first listing the
// zone, else the first default one; nullptr when none qualifies.
const DomainEntry* domainForAddress(const std::vector<DomainEntry>& domains, uint16_t zone,
                                    const std::string& domainText);

// The domain's outbound for a zone: itself for its main zone, else with the
// zone as a three-digit lower-case hexadecimal extension.
std::string zoneDirectoryOf(const DomainEntry& domain, uint16_t zone);
