// Writes a reproducible node for the benchmarks: configuration, lists,
// scripts, a nodelist and its index, and N stored messages of realistic
// size and mix. Usage: make_bench_node <dir> <messages> <nodelist-lines> [hub]
// The default node filters, archives and packs for three nets; "hub" is a
// routing hub: larger messages, more control lines, packets of every
// flavour into zone and point outbounds, attaches packed into .pkt files.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/fields.h"
#include "config/lists.h"
#include "nodelist/node_index.h"
#include "tests/message_fixture.h"

namespace {
// Builds a whole benchmark node under one directory. main makes the directories first, since the
// writers only open files inside them, then writes the configuration, lists and scripts, the
// nodelist with its index, and the numbered messages. Both message writers draw from a generator
// with a fixed seed, so adding, dropping or moving one draw changes the rest of the messages. The
// pieces depend on each other: messages are addressed within the nets of kNets, the index lists
// part of those nodes, and the scripts test for nets and subject words that the writers use.
constexpr uint16_t kNets[] = {5020, 5030, 5080, 450, 461};

// Binary mode keeps the carriage returns and control bytes as given. The temporary stream closes
// at the end of the statement, so the bytes are handed over before the function returns, and an
// older file of that name is replaced.
void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Zone 2 with a few nets of many nodes; every third node is left out of
// the index so that some destinations are unlisted.
void writeNodelist(const std::string& dir, long lines) {
  FILE* text = std::fopen((dir + "/nodelist.001").c_str(), "wb");
  FILE* index = std::fopen((dir + "/kelvane.ndx").c_str(), "wb");
  std::fputs(
      ";A Benchmark nodelist\r\nZone,2,Bench_Zone,Somewhere,Coordinator,-Unpublished-,300,CM\r\n",
      text);
  writeNodeIndexRecord(index, {2, 0, 0, 0});
  // Counts text lines, not index records, and starts at 2 for the comment line and the Zone line
  // above. With lines = 1500, net 100 gets its Host line and 1000 nodes (1003 so far), and net 101
  // gets its Host line and nodes 1 to 496. A limit of 2 or less adds no net.
  long written = 2;
  for (unsigned net = 100; written < lines; ++net) {
    std::fprintf(text, "Host,%u,Net_%u,City,Host_Sysop,7-495-000-0000,33600,CM,XA,V34\r\n", net,
                 net);
    writeNodeIndexRecord(index, {2, static_cast<uint16_t>(net), 0, 0});
    ++written;
    for (unsigned node = 1; node <= 1000 && written < lines; ++node, ++written) {
      // The two tests never meet, as 50 and 97 first share a multiple at 4850 and nodes stop at
      // 1000. An ordinary node has an empty prefix, so its line begins with the comma.
      const char* prefix = node % 50 == 0 ? "Hub" : node % 97 == 0 ? "Down" : "";
      std::fprintf(text, "%s,%u,Node_%u_%u,City,Some_Sysop,7-495-%03u-%04u,33600,CM,XA,V34,IBN\r\n",
                   prefix, node, net, node, net % 1000, node);
      if (node % 3 != 0)
        writeNodeIndexRecord(index,
                             {2, static_cast<uint16_t>(net), static_cast<uint16_t>(node), 0});
    }
  }
  // The messages go to nodes 1 to 300 of these nets, so they need index records of their own,
  // which are written here to the index alone. Leaving out multiples of three gives 200 records a
  // net and leaves about a third of the destinations unlisted. All records are of zone 2, so the
  // hub's mail for zones 1, 3 and 4 has none.
  for (uint16_t net : kNets)
    for (uint16_t node = 1; node <= 300; ++node)
      if (node % 3 != 0) writeNodeIndexRecord(index, {2, net, node, 0});
  std::fputs("\x1a", text);
  std::fclose(text);
  std::fclose(index);
}

// Makes 40 to 99 words, with a carriage return in place of the blank after each twelfth: 40 words
// break after words 12, 24 and 36. It takes one draw for the length and one for each word, so the
// length also decides where the generator stands for the caller's next draw.
std::string paragraph(std::mt19937& random) {
  static const char* const words[] = {"the",  "node",   "mail",    "packet", "route",   "point",
                                      "echo", "tosser", "weather", "friday", "meeting", "link"};
  std::string text;
  int length = 40 + random() % 60;
  for (int i = 0; i < length; ++i) {
    // The 12 is the number of entries in words and must change with the table.
    text += words[random() % 12];
    text += (i % 12 == 11) ? "\r" : " ";
  }
  return text;
}

// A date of December that differs from message to message.
void setDate(MessageFixture& m, long number) {
  char date[20];
  // Message 3661 gives "22 Dec 26  01:01:01": 3661 % 28 is 21, so day 22, and 3661 seconds are
  // 1:01:01. That is 19 characters and the terminating zero, exactly the size of the buffer. Day
  // and time together repeat only after 604800 messages.
  std::snprintf(date, sizeof date, "%2.2ld Dec 26  %2.2ld:%2.2ld:%2.2ld", 1 + number % 28,
                number / 3600 % 24, number / 60 % 60, number % 60);
  setFieldText(m.header.dateTime, date);
}

// The sender's MSGID line, or one time in 50 the last one again: an exact
// dupe.
void addMsgid(MessageFixture& m, uint16_t net, uint16_t node, long number, std::mt19937& random,
              std::string& lastMsgid) {
  char msgid[64];
  std::snprintf(msgid, sizeof msgid, "MSGID: 2:%u/%u %08lx", net, node,
                static_cast<unsigned long>(number));
  // The draw stands before the test for an empty lastMsgid so that every call takes exactly one
  // number from the generator. The first call has nothing to repeat and always makes a new line.
  bool dupe = random() % 50 == 0 && !lastMsgid.empty();
  // A dupe leaves lastMsgid alone, so two dupes in a row repeat the same line twice. The repeated
  // line keeps the address of the earlier message, whoever sends this one.
  if (!dupe) lastMsgid = msgid;
  m.kludge(lastMsgid);
}

void writeMessages(const std::string& dir, long count) {
  std::mt19937 random(1234);
  // Lives outside the loop because addMsgid needs the line of an earlier message. Messages written
  // without an MSGID leave it unchanged.
  std::string lastMsgid;
  for (long number = 1; number <= count; ++number) {
    uint16_t fromNet = kNets[random() % 5], toNet = kNets[random() % 5];
    uint16_t fromNode = 1 + random() % 300, toNode = 1 + random() % 300;
    MessageFixture m;
    bool attach = random() % 33 == 0;
    m.from("Sender Name", fromNet, fromNode).to("Receiver Name", toNet, toNode);
    m.subject(attach ? "report.zip" : "Re: the meeting on friday");
    // The attach bit 0x0010 follows the same variable as the subject, so a file name and its bit
    // always come together. An attach with neither of the random bits gets 0x0111.
    m.attribute(static_cast<uint16_t>(0x0101 | (attach ? 0x0010 : 0) |
                                      (random() % 10 == 0 ? 0x0002 : 0) |
                                      (random() % 20 == 0 ? 0x0200 : 0)));
    setDate(m, number);
    // INTL names the destination first and the sender second. Three messages in ten go without it
    // and so state no zone for their destination.
    if (random() % 10 < 7)
      m.kludge("INTL 2:" + std::to_string(toNet) + "/" + std::to_string(toNode) +
               " 2:" + std::to_string(fromNet) + "/" + std::to_string(fromNode));
    if (random() % 5 == 0) m.kludge("FMPT " + std::to_string(1 + random() % 9));
    if (random() % 5 == 0) m.kludge("TOPT " + std::to_string(1 + random() % 9));
    if (random() % 20 != 0) addMsgid(m, fromNet, fromNode, number, random, lastMsgid);
    if (random() % 10 == 0) m.kludge(random() % 2 ? "FLAGS DIR" : "FLAGS IMM KFS");
    m.kludge("PID: GoldED+/LNX 1.1.5");
    m.line(paragraph(random)).line("").line("--- GoldED+/LNX 1.1.5");
    m.line(" * Origin: Somewhere far away (2:" + std::to_string(fromNet) + "/" +
           std::to_string(fromNode) + ")");
    int vias = random() % 3;
    // At most two lines, from 2:5020/0 and then 2:5030/0, so no address repeats and this mix holds
    // no loops.
    for (int i = 0; i < vias; ++i)
      m.kludge("Via 2:" + std::to_string(kNets[i]) + "/0 @20261214.101500.UTC+3 tracker 1.0");
    writeFile(dir + "/netmail/" + std::to_string(number) + ".msg", m.bytes());
  }
}

// The configuration and lists both nodes share, and their scripts (name and
// text, in the order they run).
void writeSetup(const std::string& dir,
                const std::vector<std::pair<std::string, std::string>>& scriptFiles) {
  MainConfig config = defaultMainConfig();
  setFieldText(config.scanFiles, "netmail/*.msg");
  setFieldText(config.mainAddress, "2:5020/1");
  setFieldText(config.outbound, "files");
  writeConfigFile(config, (dir + "/kelvane.cfg").c_str());

  std::vector<ScriptEntry> scripts(scriptFiles.size());
  for (size_t i = 0; i < scriptFiles.size(); ++i) {
    // The list holds the bare script name, while the file itself is written under dir.
    setFieldText(scripts[i].scriptPath, scriptFiles[i].first);
    writeFile(dir + "/" + scriptFiles[i].first, scriptFiles[i].second);
  }
  writeListFile((dir + "/kelvane.msk").c_str(), scripts);

  std::vector<DomainEntry> domains(1);
  setFieldText(domains[0].domainName, "@fidonet");
  setFieldText(domains[0].domainOutbound, "outbound");
  domains[0].isDefault = 1;
  domains[0].hasMainZone = 1;
  domains[0].mainZone = 2;
  // Covers every zone that writeHubMessages draws for its destinations.
  setFieldText(domains[0].zonesInDomain, "1,2,3,4");
  writeListFile((dir + "/kelvane.dmn").c_str(), domains);
  std::vector<AkaEntry> akas(1);
  // Net 450 is one of kNets, so part of the mail concerns a net that has an address of its own
  // here beside the main address 2:5020/1.
  setFieldText(akas[0].akaZone, "2");
  setFieldText(akas[0].akaNet, "450");
  setFieldText(akas[0].akaAddress, "2:450/1");
  writeListFile((dir + "/kelvane.aka").c_str(), akas);
}

// The scripts rely on writeMessages: "report" occurs only in the subject of attaches, and TONET
// names three of the five nets in kNets. The target of COPY is a directory that main creates.
void writeDefaultSetup(const std::string& dir) {
  writeSetup(dir,
             {{"filter.scr",
               "; marks what needs the operator's eye\nNOBREAK\nDUPE\nJNE fresh\nSETSNT\nQUIT\n"
               ":fresh\nTOLISTED\nJE listed\nSETHLD\n:listed\nINSUBJ report\nJNE done\nSETFRQ\n"
               ":done\n"},
              {"archive.scr",
               "; keeps a copy of mail from a few nodes\nFROMNODE 10 20 30\nCOPY archive\n"},
              {"route.scr",
               "; packs transit mail for the nets we feed\nTOZONE 2\nTONET 5020 5030 450\n"
               "-TOADR 2:5020/1\nPACK\nCLEARHLD\n"}});
}
// The hub's mix: about 1.3 KB a message; INTL 85 %, MSGID 92 % (2 % exact
// dupes), FMPT 10 %, TOPT 9 %, FLAGS 10 % (some with unknown words), Via
// lines on 68 % (a few loops), attaches 3 %, "report" subjects 3 %, UUE 1 %.
void writeHubMessages(const std::string& dir, long count) {
  std::mt19937 random(4321);
  std::string lastMsgid;
  // Seven of the ten entries are 2, so about 70 % of the draws stay in zone 2 and each other zone
  // gets 10 %. The zone shows only in the INTL line.
  const uint16_t zones[] = {2, 2, 2, 2, 2, 2, 2, 1, 3, 4};
  for (long number = 1; number <= count; ++number) {
    uint16_t fromNet = kNets[random() % 5], toNet = kNets[random() % 5];
    uint16_t fromNode = 1 + random() % 300, toNode = 1 + random() % 300;
    uint16_t toZone = zones[random() % 10];
    MessageFixture m;
    // One draw settles the kind, so the kinds exclude each other: 0 to 2 is an attach, 3 to 5 a
    // report, the rest ordinary mail.
    int kind = random() % 100;
    bool attach = kind < 3, report = kind >= 3 && kind < 6;
    m.from("Sender Name", fromNet, fromNode).to("Receiver Name", toNet, toNode);
    m.subject(attach   ? "/var/spool/files/nodediff.a23"
              : report ? "Weekly report of the hub"
                       : "Re: the meeting on friday");
    m.attribute(static_cast<uint16_t>(0x0101 | (attach ? 0x0010 : 0) | (attach ? 0x0080 : 0) |
                                      (random() % 10 == 0 ? 0x0002 : 0) |
                                      (random() % 25 == 0 ? 0x0200 : 0)));
    setDate(m, number);
    if (random() % 100 < 85)
      m.kludge("INTL " + std::to_string(toZone) + ":" + std::to_string(toNet) + "/" +
               std::to_string(toNode) + " 2:" + std::to_string(fromNet) + "/" +
               std::to_string(fromNode));
    if (random() % 10 == 0) m.kludge("FMPT " + std::to_string(1 + random() % 9));
    if (random() % 100 < 9) m.kludge("TOPT " + std::to_string(1 + random() % 9));
    if (random() % 100 < 92) {
      addMsgid(m, fromNet, fromNode, number, random, lastMsgid);
      m.kludge("REPLY: 2:5020/1 6b2109c5");
    }
    // The second draw is taken only when the first is not 0, which gives each of the three texts a
    // third of the FLAGS lines.
    if (random() % 10 == 0)
      m.kludge(random() % 3 == 0 ? "FLAGS DIR XYZ" : random() % 2 ? "FLAGS IMM KFS" : "FLAGS CRA");
    m.kludge("CHRS: CP866 2").kludge("TZUTC: 0300").kludge("PID: GoldED+/LNX 1.1.5");
    m.line(paragraph(random)).line("").line(paragraph(random)).line("");
    // In uuencoding "M" marks a line of 45 bytes, which take 60 characters, hence the 60 repeated
    // digits after it. The four lines use the digits 0 to 3.
    if (random() % 100 == 0)
      for (int i = 0; i < 4; ++i) m.line("M" + std::string(60, "0123456789ABCDEF"[i]));
    m.line("--- GoldED+/LNX 1.1.5");
    m.line(" * Origin: Somewhere far away (2:" + std::to_string(fromNet) + "/" +
           std::to_string(fromNode) + ")");
    if (random() % 100 < 68) {
      // One to four lines, so i stays within the five entries of kNets.
      int vias = 1 + random() % 4;
      for (int i = 0; i < vias; ++i)
        m.kludge("Via 2:" + std::to_string(kNets[i]) + "/0 @20261214.101500.UTC+3 tracker 1.0");
      // The loop above has always written 2:5020/0 first, so this line repeats that address an
      // hour later. It reaches about 1.7 % of all messages, 68 % of 1 in 40.
      if (random() % 40 == 0)  // back through the first hub: a loop
        m.kludge("Via 2:" + std::to_string(kNets[0]) + "/0 @20261214.111500.UTC+3 tracker 1.0");
    }
    writeFile(dir + "/netmail/" + std::to_string(number) + ".msg", m.bytes());
  }
}

// The order of the scripts matters: route.scr jumps past its packing for attaches, and
// unlisted.scr packs them afterwards. The words "report" and the nets tested here match what
// writeHubMessages puts into subjects and addresses.
void writeHubSetup(const std::string& dir) {
  writeSetup(dir,
             {{"route.scr",
               "; routes transit netmail by zone, net and flavour\nNOBREAK\n-SNT\nJNE done\n"
               "DUPE\nJNE fresh\nSETSNT\nQUIT\n:fresh\nATT\nJE done\nTOADR 2:5020/1\nJE done\n"
               "TOZONE 2\nJNE other\nCRA\nJNE plain\nPACK Crash\nSETSNT\nQUIT\n"
               ":plain\nTONET 5020\nJNE hub\nPACK Hold\nSETSNT\nQUIT\n"
               ":hub\nTONET 5030 5080\nJNE normal\nPACK Direct 2:5030/1\nSETSNT\nQUIT\n"
               ":normal\nPACK Normal\nSETSNT\nQUIT\n:other\nPACK Normal\nSETSNT\n:done\n"},
              {"report.scr",
               "; keeps the hub's reports for the operator\nINSUBJ report\nCOPY reports\nSETRCV\n"
               "OUTLOG Report kept for the operator\n"},
              {"unlisted.scr",
               "; holds mail for unlisted nodes, notes loops, packs attaches\nNOBREAK\n-TOLISTED\n"
               "JNE listed\nSETHLD\n:listed\nLOOP\nJNE noloop\nOUTLOG Loop noticed\n:noloop\n"
               "ATT\nJNE done\nCLEARK/S\nPACKPKT F\nSETSNT\n:done\n"}});
}
}  // namespace

int main(int argc, char** argv) {
  // A fifth argument other than "hub" leads to the usage text instead of a default node.
  bool hub = argc == 5 && std::string(argv[4]) == "hub";
  if (argc != 4 && !hub) {
    std::fputs("Usage: make_bench_node <dir> <messages> <nodelist-lines> [hub]\n", stderr);
    return 2;
  }
  std::string dir = argv[1];
  // The empty entry comes first because mkdir makes one level only and the others lie inside it.
  // Directories that already exist are kept with their contents.
  for (const char* sub : {"", "/netmail", "/archive", "/reports", "/outbound"})
    mkdir((dir + sub).c_str(), 0777);
  hub ? writeHubSetup(dir) : writeDefaultSetup(dir);
  writeNodelist(dir, std::atol(argv[3]));
  hub ? writeHubMessages(dir, std::atol(argv[2])) : writeMessages(dir, std::atol(argv[2]));
  // Names the text file that writeNodelist has written.
  writeFile(dir + "/kelnlc.ctl", "NODELIST nodelist.001\n");
  return 0;
}
