// Writes the harnesses' seed corpora into <dir>/<harness>/, built with the
// project's own writers and the tests' fixtures, and the script harness's
// dictionary, <dir>/script_fuzzer.dict.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/fields.h"
#include "config/lists.h"
#include "config/main_config.h"
#include "nodelist/node_index.h"
#include "outbound/jam.h"
#include "script/keywords.h"
#include "tests/message_fixture.h"
#include "tests/packet_fixture.h"

namespace fs = std::filesystem;

namespace {
// Set once in main before the functions below run; they all build their paths from it.
fs::path seedRoot;

// The stream is a temporary, closed at the end of its statement, so the file is complete when
// configSeeds goes on or keldumpSeeds reads it back. A seed of the same name is overwritten.
void seed(const std::string& harness, const std::string& name, const std::string& bytes) {
  fs::create_directories(seedRoot / harness);
  std::ofstream(seedRoot / harness / name, std::ios::binary) << bytes;
}

// Reads in binary, so CR, LF and NUL bytes come back as written. A file that cannot be opened
// gives an empty string.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void analysisSeeds() {
  MessageFixture full;
  full.from("John Doe", 450, 10).to("SysOp", 450, 1).subject("Hello").attribute(0x0181);
  full.kludge("INTL 2:450/1 2:450/10").kludge("FMPT 3").kludge("TOPT 4");
  full.kludge("MSGID: 2:450/10.3@fidonet 0badcafe").kludge("FLAGS DIR IMM NPD XYZ");
  full.line("Hello there.").line("").line("M9F]E;&\\@=V]R;&0A\"FAE;&QO(')E861E<B$*");
  // The first and third Via name the same node at different times, with another system between
  // them.
  full.kludge("Via 2:450/10 @20240101.120000 Tosser").kludge("Via 2:450/20@fidonet, Tosser");
  full.kludge("Via 2:450/10 @20240101.130000 Tosser");
  seed("analysis_fuzzer", "full", full.bytes());

  MessageFixture bare;
  bare.from("A", 450, 10).to("B", 450, 20);
  // Set directly, not through kludge() or line(), to mix CR LF, a lone LF and a bare CR. The \x01
  // escape swallows any hex digits that follow it; the U ends it here, but a word beginning with A
  // to F would need a split literal.
  bare.text = "first line\r\nsecond line\nstill second\r\x01Unknown kludge\r";
  seed("analysis_fuzzer", "no-kludges", bare.bytes());

  MessageFixture longLine;
  longLine.from("A", 1, 2).to("B", 3, 4);
  longLine.kludge("MSGID: " + std::string(300, '9')).line(std::string(4100, 'M'));
  seed("analysis_fuzzer", "long-lines", longLine.bytes());

  // 100 bytes stop before the message header is complete.
  seed("analysis_fuzzer", "short-header", full.bytes().substr(0, 100));

  MessageFixture manyVias;
  manyVias.from("A", 450, 10).to("B", 450, 20).kludge("MSGID: 2:450/10 1");
  // i % 150 runs through the nets 0 to 149 twice, so each address returns 150 lines after its
  // first use. The two lines added below bring 2:0/1 to four uses, one of them with a domain and a
  // program name.
  for (int i = 0; i < 300; ++i) manyVias.kludge("Via 2:" + std::to_string(i % 150) + "/1");
  manyVias.kludge("Via 2:0/1@fidonet, Tosser").kludge("Via 2:0/1");
  seed("analysis_fuzzer", "many-vias", manyVias.bytes());

  MessageFixture repeatedFlags;
  repeatedFlags.from("A", 450, 10).to("B", 450, 20);
  // 100 lines of six words, with XYZ three times in each and once more in lower case.
  for (int i = 0; i < 100; ++i) repeatedFlags.kludge("FLAGS XYZ DIR XYZ NPD xyz XYZ");
  seed("analysis_fuzzer", "repeated-flags", repeatedFlags.bytes());

  MessageFixture controlBytes;
  // The sender's name holds a CR and a \x01, so copied raw into message text it would begin a
  // control line of its own.
  controlBytes.from("Joe\r\x01INTL 1:1/1 2:5020/1999\r", 450, 10).to("\x1b[2J\n", 450, 20);
  controlBytes.subject("a.zip\n^/etc/passwd\x7f");
  controlBytes.kludge("INTL 2:450/20\x01X 2:450/10\x1b]0;t\x07").kludge("FMPT 3\x01");
  controlBytes.kludge("FLAGS \x1b[31m\x7f\t\x01 DIR\tIMM").kludge("MSGID: 2:450/10\x1b 1");
  controlBytes.kludge("Via 2:450/10\x01@x").line("text\x1b[2J\x07\n\x7f");
  seed("analysis_fuzzer", "control-bytes", controlBytes.bytes());
}

void scriptSeeds() {
  // Each seed is one script. The adjacent literals join into a single string, so each command
  // needs its own \n. HOUR 25 and SECOND 61 lie outside the clock's range, and the signs before
  // some keywords put the prefixes to use.
  seed("script_fuzzer", "conditions",
       "NOBREAK\n"
       "SUBJ a.zip b.txt\n-INSUBJ zip\n&TONAME SysOp\n|FROMNAME John Doe\n^INTONAME Sys\n"
       "INFROMNAME Doe\nFROMADR 2:450/10.3\nFROMADR3D 2:450/10\nTOADR 2:450/1 2:450/2\n"
       "TOADR3D 2:450/1\nTOZONE 2\nTONET 450\nTONODE 1\nTOPOINT 0\nFROMZONE 1 2\nFROMNET 450\n"
       "FROMNODE 10\nFROMPOINT 3\nLOOP\nDUPE\nINTL\nMSGID\nTOLISTED\nFROMLISTED\nEMPTY\n"
       "INBODY Hello\nMSGSIZE 1000\nUUE\nVIA\nEXISTATTACH\nHOUR 25\nMINUTE 0\nSECOND 61\n"
       "PVT\nK/S\nURQ\nDIR\nA/S\nHUB\nUPCASE\nSUBJ A.ZIP B.TXT\nREALCASE\nBREAK\nOUTLOG done\n");
  // SETPVT and OUTLOG stand after MOVE and DELETE on purpose of order: they meet a message that
  // those commands have already dealt with.
  seed("script_fuzzer", "message-actions",
       "SETPVT\nCLEARK/S\nSETURQ\nSETSUBJ new subject\nSETFROMNAME Robot\nSETTONAME Operator\n"
       "COPY net\nSEMAPHORE flag.sem\nWRITETOFILE reply.tpl out.txt\n"
       "APPENDTOFILE reply.tpl out.txt\nBOUNCE reply.tpl\nFORWARD 2:450/20 reply.tpl Some One\n"
       "MAKEMSG \"Robot\" 2:450/1 \"Op\" 2:450/10.1 \"Report\" reply.tpl\nEXEC echo hi\n"
       "DELETEATTACH\nSTRIPPATH\nMOVE moved\nDELETE\nSETPVT\nOUTLOG after\n");
  seed("script_fuzzer", "outbound-actions",
       "PACK\nPACK C 2:450/10\nPACKPKT H 2:450/10.1 2:450/1 secret\nATTACH D 2:450/10 K\n"
       "FREQ 2:450/10\nBUSYSYSTEMSET 2:450/10\nBUSYSYSTEMCHECK 2:450/10\nBUSYSYSTEMFLAGS\n"
       "PACK I\nNOBUSYSYSTEMFLAGS\nBUSYSYSTEMUNSET 2:450/10\n"
       "MAKEPKT \"Robot\" 2:450/1 \"All\" 2:450/10 \"News\" AREA reply.tpl 2:450/10\n"
       "WRITETOJAMECHO echo \"Robot\" 2:450/1 \"All\" reply.tpl \"Report\"\n");
  // The label differs in case from its GOTO, which follows NOCASE; another has a blank after its
  // name, and the last jump names a label the script does not have.
  seed("script_fuzzer", "flow",
       "; jumps and log decoration\nNOBREAK\nNOCASE\nGOTO Forward\nOUTLOG skipped\n:forward\n"
       "LOGSTART [\nLOGEND ]\nOUTLOG framed\nLOGDROP\nTONAME nobody\nJE forward\n"
       "JNE later\nQUIT\n:later \n--TONAME SysOp\nJMP missing\n");
  // A loop only the jump limit ends, and a label that is the rest of a line
  // too long for one read.
  seed("script_fuzzer", "jump-back-forever", ":top\nOUTLOG round\nGOTO top\n");
  // The semicolon and 253 letters make 254 characters, so :end starts at the 255th.
  seed("script_fuzzer", "label-in-a-long-line",
       "GOTO end\n;" + std::string(253, 'x') + ":end\nOUTLOG found\n");
  seed("script_fuzzer", "template-is-a-directory", "BOUNCE moved\nFORWARD 2:450/20 moved\n");
  // Subjects a remote sender could write: masks that are costly to compile or
  // match, words that would be more than one flow line, the suite's own files.
  seed("script_fuzzer", "hostile-masks",
       "NOBREAK\nSETSUBJ \\(.*\\)\\{1,32767\\}\nEXISTATTACH\nSETSUBJ x\\{1,32767\\} a.zip\n"
       "EXISTATTACH\nSETSUBJ \\(a*\\)*\\(a*\\)*\\1\\2b\nEXISTATTACH\nSETSUBJ *.zip [ab]\\.txt\n"
       "EXISTATTACH\nMAKEMSG \"R\" 2:450/1 \"A\" 2:450/10 \"s\" x\\{1,32767\\}\n"
       "WRITETOFILE \\(.*\\)\\{1,32767\\} out.txt\n");
  seed("script_fuzzer", "hostile-attach",
       "SETSUBJ a.zip\r^kelvane.ndx\nATTACH\nFREQ\nSETSUBJ ^kelvane.ndx #b.txt ~x !x @x -x\n"
       "ATTACH F 2:450/10\nFREQ\nATTACH F 2:450/10 K\nSETSUBJ \x1b[2Ja.zip b\x7f.txt c\td\n"
       "ATTACH\nFREQ\nCLEARLOC\nSETSUBJ a.zip b.txt\nATTACH\n");
  // kelvane.ndx, fuzz.log and net are names that makeFuzzRun gives to its own index, log and
  // message folder.
  seed("script_fuzzer", "hostile-delete",
       "SETSUBJ kelvane.ndx fuzz.log reply.tpl fwd.tpl net moved a.zip\nDELETEATTACH\n"
       "SETSUBJ b.txt missing.zip\nDELETEATTACH\nBOUNCE reply.tpl\n");
  // Prefixes stacked on one keyword, a row of prefixes with no keyword, and a word that is no
  // keyword.
  seed("script_fuzzer", "break-and-prefixes",
       "TONAME SysOp\n|TONAME Postmaster\n&-^SUBJ x\nOUTLOG passed\n-&|^\nUNKNOWN word\n");
}

// Every script keyword, so the fuzzer need not guess them.
void scriptDictionary() {
  // Opened directly, not through seed, so seedRoot must exist already. The table ends at the entry
  // with code 0. Each keyword goes on a line of its own in quotes, the form a libFuzzer dictionary
  // takes.
  std::ofstream dictionary(seedRoot / "script_fuzzer.dict");
  for (const KeywordEntry* entry = scriptKeywordTable; entry->code != 0; ++entry)
    dictionary << '"' << entry->text << "\"\n";
}

void nodelistSeeds() {
  // Node 65536 is one more than 16 bits hold. The entry with an empty first field is the plain
  // node form, and the closing \x1a is the old DOS end-of-file mark.
  seed("nodelist_fuzzer", "nodelist",
       ";A FidoNet Nodelist for Friday, January 5, 2024 -- Day number 005 : 12345\r\n"
       ";\r\n"
       "Zone,2,Europe,Somewhere,Some_One,-Unpublished-,300,CM\r\n"
       "Region,24,Region_24,City,Some_One,49-1-2-3,33600,CM,XA\r\n"
       "Host,450,Net_450,City,Some_One,49-1-2-4,33600,CM\r\n"
       ",1,Node_One,City,John_Doe,49-1-2-5,33600,CM,XA,IBN\r\n"
       "Hub,100,Hub_100,City,Jane_Doe,-Unpublished-,300,IBN\r\n"
       "Pvt,5,Private,City,A_B,-Unpublished-,300\r\n"
       "Hold,6,Held,City,C_D,-Unpublished-,300\r\n"
       "Down,7,Down,City,E_F,-Unpublished-,300\r\n"
       "Boss,2:450/1\r\n"
       ",65536,Too_Big,City,G_H,-Unpublished-,300\r\n"
       "\x1a");
  // Includes a file that is not there, a mask that is only an opening bracket, and a line of
  // nodelist data among the commands.
  seed("nodelist_fuzzer", "control",
       "; kelnlc.ctl\nNODELIST nodelist.001\nNODELISTMASK nodelist\n"
       "NODELISTMASKNUMERIC *.00\nNODELISTSEGMENT 2:450/0 nodelist.001\nNODELIST missing\n"
       "NODELISTMASK [\nREPORT nothing\n,8,Node_Eight\n");
}

// The project's writers take a file name, so each file is first written straight into seedRoot,
// then read back, stored as a seed and removed. keldumpSeeds later picks the same seeds up by
// these names.
void configSeeds() {
  MainConfig config = defaultMainConfig();
  setFieldText(config.mainAddress, "2:450/1@fidonet");
  setFieldText(config.nonStandardFlags, "NPD,ENC");
  writeConfigFile(config, (seedRoot / "cfg").c_str());
  MainConfig oldVersion = defaultMainConfig();
  oldVersion.versionId = 0;
  writeConfigFile(oldVersion, (seedRoot / "cfg-version").c_str());

  ScriptEntry script{};
  setFieldText(script.scriptPath, "route.scr");
  writeListFile<ScriptEntry>((seedRoot / "msk").c_str(), {script, script});

  // The braces zero both records, so the fields not set for othernet, such as isDefault and
  // mainZone, are written as 0.
  DomainEntry fidonet{}, othernet{};
  setFieldText(fidonet.domainName, "@fidonet");
  setFieldText(fidonet.domainOutbound, "/fido/out");
  fidonet.isDefault = 1;
  fidonet.hasMainZone = 1;
  fidonet.mainZone = 2;
  setFieldText(fidonet.zonesInDomain, "1,2,3,4");
  setFieldText(othernet.domainName, "@othernet");
  setFieldText(othernet.domainOutbound, "/fido/other/");
  setFieldText(othernet.zonesInDomain, "99");
  writeListFile<DomainEntry>((seedRoot / "dmn").c_str(), {fidonet, othernet});

  AkaEntry aka{};
  setFieldText(aka.akaZone, "2");
  setFieldText(aka.akaNet, "450");
  setFieldText(aka.akaAddress, "2:450/1.7@fidonet");
  writeListFile<AkaEntry>((seedRoot / "aka").c_str(), {aka});

  FILE* index = std::fopen((seedRoot / "ndx").c_str(), "wb");
  // Node 10 comes before node 1, so the records are out of order; one differs from the first only
  // in its point, and the last has the highest 16-bit value in all four fields.
  for (NodeIndexRecord record : std::vector<NodeIndexRecord>{
           {2, 450, 10, 0}, {2, 450, 1, 0}, {2, 450, 10, 3}, {65535, 65535, 65535, 65535}})
    writeNodeIndexRecord(index, record);
  // Closed before the loop below reads the file, or records still in the buffer would be missing
  // from the seed.
  std::fclose(index);

  for (const char* name : {"cfg", "cfg-version", "msk", "dmn", "aka", "ndx"}) {
    seed("config_fuzzer", name, fileBytes(seedRoot / name));
    fs::remove(seedRoot / name);
  }
}

void unpackSeeds() {
  PackedMessage attach =
      packedNetmail("/in/a.zip c:\\files\\b.txt", "\x01INTL 2:450/1 2:450/10\rFiles.\r");
  attach.header.attribute = 0x0111;
  PackedMessage netmail = packedNetmail("Hello", "\x01MSGID: 2:450/10 12345678\rHi.\r\n--- x\r");
  std::string twoMessages = packetBytes({netmail, attach});
  seed("unpack_fuzzer", "netmail", twoMessages);
  // 30 bytes are more than the closing word, so the packet breaks off inside its second message.
  seed("unpack_fuzzer", "cut", twoMessages.substr(0, twoMessages.size() - 30));
  seed("unpack_fuzzer", "echomail",
       packetBytes({packedNetmail("News", "AREA:FIDO.TEST\rHello all\r")}));
  seed("unpack_fuzzer", "type-1", packetBytes({netmail}, 1));
  PackedMessage longFields = packedNetmail(std::string(300, 's'), std::string(5000, 't'));
  longFields.toName = std::string(300, 'n');
  seed("unpack_fuzzer", "long-fields", packetBytes({longFields}));
  // A netmail and an echomail in one packet, the second with its area line in lower case.
  seed("unpack_fuzzer", "netmail-then-echomail",
       packetBytes({netmail, packedNetmail("News", "area:FIDO.TEST\rHello all\r")}));
  seed("unpack_fuzzer", "after-closing-word", twoMessages + "more mail");
  // 40 bytes end inside the packet header, which takes 58 in the Type-2 format.
  seed("unpack_fuzzer", "cut-packet-header", twoMessages.substr(0, 40));
  PackedMessage pieces = attach;
  // Pieces that name no file, such as a lone slash, dots and paths ending in a slash or in dots,
  // then a 69-letter name and an ordinary one.
  pieces.subject = "/ .. . c:/x/ x/.. " + std::string(69, 'l') + " a.zip";
  seed("unpack_fuzzer", "attach-pieces", packetBytes({pieces}));
}

// Copies the record as it lies in memory, so its layout and byte order must already be those of
// the file.
template <typename Record>
std::string bytesOf(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// keldump's harness picks the kind of file by the first byte: each seed of
// the other harnesses behind its kind's byte, and a one-message JAM base.
void keldumpSeeds() {
  // The numbers must match the cases of the switch in keldump's harness. A source that is a
  // directory gives all its files, any other just itself: config_fuzzer/ndx becomes 1-ndx, its
  // first byte 1.
  const std::pair<char, fs::path> kinds[] = {{0, "analysis_fuzzer"},   {1, "config_fuzzer/ndx"},
                                             {2, "config_fuzzer/cfg"}, {3, "config_fuzzer/msk"},
                                             {4, "config_fuzzer/dmn"}, {5, "config_fuzzer/aka"},
                                             {6, "unpack_fuzzer"}};
  for (const auto& [kind, source] : kinds) {
    std::vector<fs::path> files;
    if (fs::is_directory(seedRoot / source))
      for (const auto& entry : fs::directory_iterator(seedRoot / source))
        files.push_back(entry.path());
    else
      files.push_back(seedRoot / source);
    for (const fs::path& file : files)
      seed("keldump_fuzzer", std::to_string(int{kind}) + "-" + file.filename().string(),
           std::string(1, kind) + fileBytes(file));
  }

  JamBaseHeader base{};
  // Four bytes, so the NUL of the literal is copied as part of the signature.
  std::memcpy(base.signature, "JAM", 4);
  base.activeMsgs = 1;
  base.baseMsgNum = 1;
  // 12 is the length of "Hello there!", which is appended to the .jhr below; the two must change
  // together.
  JamSubfieldHeader subject{6, 0, 12};
  JamMessageHeader header{};
  std::memcpy(header.signature, "JAM", 4);
  header.revision = 1;
  // Counts the subfield's header as well as its data: 8 + 12 = 20.
  header.subfieldLen = sizeof subject + subject.datLen;
  header.messageNumber = 1;
  // The length of "Hello\r". txtOffset stays 0, as this is the only text in the .jdt.
  header.txtLen = 6;
  // After the 1024-byte base header come 76 + 8 + 12 = 96 bytes. The first cut moves in steps of
  // 16, and 96 / 16 = 6 lands exactly on the end; a subject of another length could leave a
  // remainder and shift the cut.
  std::string jhr = bytesOf(base) + bytesOf(header) + bytesOf(subject) + "Hello there!";
  // 1024 is the size of the base header, so the index points at the message header right behind
  // it.
  std::string jdx = bytesOf(JamIndexRecord{0xFFFFFFFF, 1024});
  // The harness cuts the .jhr at 1024 + 16 * the second byte, the .jdx after the third.
  std::string cuts{static_cast<char>((jhr.size() - 1024) / 16), static_cast<char>(jdx.size())};
  // The leading 7 picks the JAM case; the harness then drops the two cut bytes and divides the
  // rest into the three files.
  seed("keldump_fuzzer", "7-jam", std::string(1, 7) + cuts + jhr + jdx + "Hello\r");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <directory>\n");
    return 1;
  }
  seedRoot = argv[1];
  fs::create_directories(seedRoot);
  analysisSeeds();
  scriptSeeds();
  scriptDictionary();
  nodelistSeeds();
  configSeeds();
  unpackSeeds();
  // Has to run last, because it reads the seeds that the analysis, config and unpack steps have
  // written.
  keldumpSeeds();
  return 0;
}
