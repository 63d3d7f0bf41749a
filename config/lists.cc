/*
 * Loads and saves the three record lists and answers address questions from them. loadListFiles
 * reads each list through readListFile and ends the program where going on could lose data;
 * writeListFiles filters copies and saves them through replaceFile. The lookups work on the loaded
 * vectors alone: domainForAddress picks a domain, and zoneDirectoryOf turns it and a zone into an
 * outbound path. Record text goes through fieldText, since a full-width field may have no NUL.
 */
#include "config/lists.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/busy.h"
#include "common/exit_status.h"
#include "common/fields.h"
#include "config/replace_file.h"

template <typename Record>
ListRead readListFile(const char* fileName, std::vector<Record>& records) {
  records.clear();
  FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return errno == ENOENT ? ListRead::missing : ListRead::unreadable;
  Record record;
  while (std::fread(&record, 1, sizeof record, file) == sizeof record) records.push_back(record);
  // A short read looks the same at the end of the file and on an error, so the stream is asked
  // before it is closed.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    records.clear();
    return ListRead::unreadable;
  }
  return records.empty() ? ListRead::empty : ListRead::loaded;
}

template <typename Record>
bool writeListFile(const char* fileName, const std::vector<Record>& records) {
  return replaceFile(fileName, [&](FILE* file) {
    // An empty list skips fwrite and still succeeds, leaving a file of no bytes that reads back as
    // ListRead::empty.
    return records.empty() ||
           std::fwrite(records.data(), sizeof(Record), records.size(), file) == records.size();
  });
}

// The template bodies are in this source file, so other sources can link only to the record types
// instantiated here. A new record type needs its own pair of lines.
template ListRead readListFile(const char*, std::vector<ScriptEntry>&);
template ListRead readListFile(const char*, std::vector<DomainEntry>&);
template ListRead readListFile(const char*, std::vector<AkaEntry>&);
template bool writeListFile(const char*, const std::vector<ScriptEntry>&);
template bool writeListFile(const char*, const std::vector<DomainEntry>&);
template bool writeListFile(const char*, const std::vector<AkaEntry>&);

// A list that does not fit in memory ends the program; so does one that
// cannot be read, which an empty list would replace on the way out.
template <typename Record>
static void loadList(const char* fileName, std::vector<Record>& records, const char* noMemory,
                     ExitStatus status) {
  ListRead read = ListRead::missing;
  try {
    read = readListFile(fileName, records);
  } catch (const std::bad_alloc&) {
    std::fputs(noMemory, stdout);
    exitRemovingBusy(status);
  }
  // Missing and empty pass through, and the program goes on with an empty list.
  if (read == ListRead::unreadable) {
    std::printf("Fatal : Can't read %s\n", fileName);
    exitRemovingBusy(exitConfiguration);
  }
}

void loadListFiles(ListFiles& lists) {
  std::fputs("Loading KELVANE.MSK...\n", stdout);
  loadList(kScriptListName, lists.scripts, "Fatal : Not Enough memmory to load kelvane.msk.\n",
           exitOutOfMemory);
  std::fputs("Loading KELVANE.DMN...\n", stdout);
  loadList(kDomainListName, lists.domains, "Fatal : Not Enough memmory to load kelvane.dmn.\n",
           exitOutOfMemory);
  loadList(kAkaListName, lists.akas, "Not Enough memmory to load kelvane.aka.\n",
           exitAkaOutOfMemory);
}

std::vector<std::string> writeListFiles(const ListFiles& lists) {
  // The filtering is done on copies, so incomplete rows stay in the caller's lists. Domains are
  // written as held.
  std::vector<ScriptEntry> scripts;
  for (const ScriptEntry& entry : lists.scripts)
    if (entry.scriptPath[0] != '\0') scripts.push_back(entry);
  std::vector<AkaEntry> akas;
  for (const AkaEntry& entry : lists.akas)
    if (entry.akaZone[0] != '\0' && entry.akaNet[0] != '\0' && entry.akaAddress[0] != '\0')
      akas.push_back(entry);
  // A failure does not stop the later files from being written; the result is empty when all three
  // succeeded.
  std::vector<std::string> failed;
  if (!writeListFile(kScriptListName, scripts)) failed.push_back(kScriptListName);
  if (!writeListFile(kDomainListName, lists.domains)) failed.push_back(kDomainListName);
  if (!writeListFile(kAkaListName, akas)) failed.push_back(kAkaListName);
  return failed;
}

std::string akaForZoneNet(const std::vector<AkaEntry>& akas, const MainConfig& config,
                          const FtnAddress& towards) {
  for (const AkaEntry& aka : akas) {
    if (decimalValue(fieldText(aka.akaZone)) == towards.zone &&
        decimalValue(fieldText(aka.akaNet)) == towards.net)
      return fieldText(aka.akaAddress);
  }
  return fieldText(config.mainAddress);
}

static bool zoneListed(const std::string& zoneList, uint16_t zone) {
  std::string word;
  size_t pos = 0;
  for (;;) {
    pos = nextField(zoneList, word, pos, ',');
    // nextField skips runs of commas, so an empty word means the end of the list, not a gap:
    // "1,,2" gives 1, then 2, then the end.
    if (word.empty()) return false;
    if (decimalValue(word) == zone) return true;
  }
}

const DomainEntry* domainForAddress(const std::vector<DomainEntry>& domains, uint16_t zone,
                                    const std::string& domainText) {
  // Each rule gets its own pass over the list, so a name match far down still beats a zone match
  // in the first record. The pointer returned leads into the caller's vector and lasts only until
  // that vector is changed or destroyed.
  for (const DomainEntry& domain : domains)
    if (strcasecmp(fieldText(domain.domainName).c_str(), domainText.c_str()) == 0) return &domain;
  for (const DomainEntry& domain : domains)
    if (zoneListed(fieldText(domain.zonesInDomain), zone)) return &domain;
  for (const DomainEntry& domain : domains)
    if (domain.isDefault) return &domain;
  return nullptr;
}

std::string zoneDirectoryOf(const DomainEntry& domain, uint16_t zone) {
  std::string outbound = fieldText(domain.domainOutbound);
  // Without hasMainZone the number in mainZone is ignored, and every zone gets an extension.
  if (domain.hasMainZone && zone == domain.mainZone) return outbound;
  char extension[16];
  // Zone 2 gives ".002" and zone 26 gives ".01a". Three digits are the minimum: zones from 4096
  // take four, as in ".1000", which the buffer holds with room to spare.
  std::snprintf(extension, sizeof extension, ".%3.3x", zone);
  return outbound + extension;
}
