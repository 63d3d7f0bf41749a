/*
 * Holds the list files and the lookups over their entries to exact results. The ListFiles tests
 * read and write real files in a TempDir and look at raw sizes and offsets as well as at what
 * readListFile brings back. The AkaRule and DomainRule tests build their entries in memory with
 * aka and domain and touch no disk. writeListFiles is given no path, so its calls go through
 * inDirectory, which changes the current directory of the whole process until the body has run.
 */
#include "config/lists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fields.h"
#include "tests/temp_dir.h"

namespace {
DomainEntry domain(const char* name, const char* outbound, bool isDefault, int mainZone,
                   const char* zones) {
  DomainEntry entry{};
  setFieldText(entry.domainName, name);
  setFieldText(entry.domainOutbound, outbound);
  entry.isDefault = isDefault;
  // A zone of 0 means the entry has no main zone. A test that needs a zone number with the flag
  // off clears hasMainZone afterwards.
  entry.hasMainZone = mainZone != 0;
  entry.mainZone = static_cast<uint16_t>(mainZone);
  setFieldText(entry.zonesInDomain, zones);
  return entry;
}

AkaEntry aka(const char* zone, const char* net, const char* address) {
  AkaEntry entry{};
  setFieldText(entry.akaZone, zone);
  setFieldText(entry.akaNet, net);
  setFieldText(entry.akaAddress, address);
  return entry;
}

// Runs body with the directory as current directory.
template <typename Body>
void inDirectory(const TempDir& dir, Body body) {
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  body();
  std::filesystem::current_path(previous);
}
}  // namespace

TEST(ListFiles, PartialRecordsAreDropped) {
  TempDir dir;
  std::string name = dir.file("kelvane.dmn");
  std::vector<DomainEntry> domains;
  EXPECT_EQ(readListFile(name.c_str(), domains), ListRead::missing);
  // A domain record takes 770 bytes. 700 bytes hold no whole record, which reads as empty; 1000
  // bytes hold one, and the 230 left over are dropped.
  dir.write("kelvane.dmn", std::string(700, 'x'));
  EXPECT_EQ(readListFile(name.c_str(), domains), ListRead::empty);
  dir.write("kelvane.dmn", std::string(1000, '\0'));
  EXPECT_EQ(readListFile(name.c_str(), domains), ListRead::loaded);
  EXPECT_EQ(domains.size(), 1u);

  std::vector<DomainEntry> two = {domain("@fidonet", "/fido/out", true, 2, "1,2,3"),
                                  domain("@othernet", "/other/out", false, 0, "99")};
  ASSERT_TRUE(writeListFile(name.c_str(), two));
  // Two records of 770 bytes. The outbound starts at 255 within a record, and the low byte of
  // mainZone lies at 512, here 2.
  EXPECT_EQ(dir.read("kelvane.dmn").size(), 1540u);
  EXPECT_EQ(dir.read("kelvane.dmn").substr(255, 9), "/fido/out");
  EXPECT_EQ(dir.read("kelvane.dmn")[512], 2);
  ASSERT_EQ(readListFile(name.c_str(), domains), ListRead::loaded);
  // The vector still held the one record of the earlier read, so a size of 2 shows that reading
  // replaces its contents instead of adding to them.
  ASSERT_EQ(domains.size(), 2u);
  EXPECT_EQ(fieldText(domains[1].domainName), "@othernet");
  EXPECT_EQ(fieldText(domains[0].zonesInDomain), "1,2,3");
}

TEST(ListFiles, UnreadableIsNotMissing) {
  TempDir dir;
  // Each vector starts with one entry, so finding it empty shows that a failed read clears it too.
  auto expectRead = [&](const char* name, ListRead expected) {
    std::vector<ScriptEntry> scripts(1);
    std::vector<DomainEntry> domains(1);
    std::vector<AkaEntry> akas(1);
    std::string path = dir.file(name);
    EXPECT_EQ(readListFile(path.c_str(), scripts), expected) << name;
    EXPECT_EQ(readListFile(path.c_str(), domains), expected) << name;
    EXPECT_EQ(readListFile(path.c_str(), akas), expected) << name;
    EXPECT_TRUE(scripts.empty() && domains.empty() && akas.empty()) << name;
  };
  expectRead("kelvane.msk", ListRead::missing);
  // This makes kelvane.msk a directory.
  dir.write("kelvane.msk/keep", "x");  // opens, but reading fails
  expectRead("kelvane.msk", ListRead::unreadable);
  if (geteuid() == 0) return;  // permissions do not stop root
  // 2310 bytes hold at least one whole record of each of the three types, so only the permissions
  // can make the read fail.
  dir.write("kelvane.aka", std::string(770 * 3, 'a'));
  chmod(dir.file("kelvane.aka").c_str(), 0);
  expectRead("kelvane.aka", ListRead::unreadable);
}

TEST(ListFiles, SetupWriterLeavesOutIncompleteEntries) {
  TempDir dir;
  ListFiles lists;
  // The first script has no path and is left out. The second becomes one 255-byte record: 9
  // letters and 246 zero bytes.
  lists.scripts.resize(2);
  setFieldText(lists.scripts[1].scriptPath, "route.scr");
  lists.domains.resize(1);  // an all-empty domain is still written
  // The first entry lacks a net and is left out although its zone and address are set. What
  // remains is one record of 765 bytes with the address at 510.
  lists.akas = {aka("2", "", "2:450/12"), aka("2", "451", "2:451/1")};
  inDirectory(dir, [&] { writeListFiles(lists); });
  EXPECT_EQ(dir.read("kelvane.msk"), std::string("route.scr") + std::string(246, '\0'));
  EXPECT_EQ(dir.read("kelvane.dmn"), std::string(770, '\0'));
  EXPECT_EQ(dir.read("kelvane.aka").size(), 765u);
  EXPECT_EQ(dir.read("kelvane.aka").substr(510, 7), "2:451/1");

  // An emptied list must empty its file as well, or the old record would come back at the next
  // read.
  lists.scripts.clear();
  inDirectory(dir, [&] { writeListFiles(lists); });
  EXPECT_EQ(dir.read("kelvane.msk"), "");
}

TEST(AkaRule, FirstEntryOfZoneAndNetElseMainAddress) {
  MainConfig config = defaultMainConfig();
  setFieldText(config.mainAddress, "2:450/1");
  // Both entries match zone 2 and net 450, so the first one wins. Node 77 plays no part in the
  // match.
  std::vector<AkaEntry> akas = {aka("2", "450", "2:450/12"), aka("2", "450", "2:450/13")};
  EXPECT_EQ(akaForZoneNet(akas, config, {2, 450, 77, 0}), "2:450/12");
  EXPECT_EQ(akaForZoneNet(akas, config, {2, 451, 1, 0}), "2:450/1");
  EXPECT_EQ(akaForZoneNet({}, config, {2, 450, 1, 0}), "2:450/1");
}

TEST(DomainRule, NameThenZoneListThenDefault) {
  std::vector<DomainEntry> domains = {domain("@fidonet", "/fido/out", true, 2, "1,2,3"),
                                      domain("@othernet", "/other/out", false, 0, "99,100")};
  // The name is matched without regard to case and goes before the zone: zone 2 is listed by the
  // first domain, yet the second is returned.
  EXPECT_EQ(domainForAddress(domains, 2, "@OtherNet"), &domains[1]);
  EXPECT_EQ(domainForAddress(domains, 100, ""), &domains[1]);
  EXPECT_EQ(domainForAddress(domains, 7, ""), &domains[0]);
  // With no default left, an unknown name and an unlisted zone give a null pointer, which callers
  // must expect.
  domains[0].isDefault = 0;
  EXPECT_EQ(domainForAddress(domains, 7, "@nowhere"), nullptr);

  // The main zone gets the bare outbound. Other zones add a dot and at least three lower-case hex
  // digits: 3 gives .003 and 0x1ab gives .1ab. Once hasMainZone is off, the 2 in mainZone no
  // longer counts and zone 2 gets .002.
  EXPECT_EQ(zoneDirectoryOf(domains[0], 2), "/fido/out");
  EXPECT_EQ(zoneDirectoryOf(domains[0], 3), "/fido/out.003");
  EXPECT_EQ(zoneDirectoryOf(domains[0], 0x1ab), "/fido/out.1ab");
  domains[0].hasMainZone = 0;
  EXPECT_EQ(zoneDirectoryOf(domains[0], 2), "/fido/out.002");
}
