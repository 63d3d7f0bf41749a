// The tracker killed at every file-changing system call of an operation, one
// call at a time (strace sends SIGKILL on entering the Nth call of one
// syscall), then run again normally. What the two runs leave must hold every
// message whole and exactly once; only the message the killed run was working
// on (for /U, the messages of its packet) may be there one extra time, as the
// kill can fall between finishing a result and removing or marking its
// source. Packets and JAM bases must be undamaged, and the next run must clear
// the busy flag the killed one left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "common/fields.h"
#include "outbound/jam.h"
#include "tests/e2e/peers.h"
#include "tests/e2e/support.h"
#include "tests/message_fixture.h"
#include "tests/packet_fixture.h"

namespace fs = std::filesystem;

namespace {
// An absolute path, because the test checks it with access(), which does no PATH search.
constexpr const char* kStrace = "/usr/bin/strace";
// Only the counting run traces the whole list; each sweep run names one syscall from it. A call
// that is not listed here never becomes a kill point, so a new way of changing files in the
// tracker must be added. Opens for reading are counted as well, since the list cannot tell them
// from those that create or truncate.
constexpr const char* kChangingCalls =
    "openat,open,creat,write,pwrite64,writev,ftruncate,rename,renameat,renameat2,link,linkat,"
    "unlink,unlinkat,mkdir,fsync";
// Tied to the two packets of two messages in buildStart: packetOf gives 0 for tokens 1 and 2 and 1
// for tokens 3 and 4. A fifth message would give 2 and index past packets[2].
constexpr int kMessages = 4;
// The same bit goes into the configuration as setAfterPack and is looked for in the stored
// messages afterwards.
constexpr uint16_t kSent = 0x0008;

struct SweepCase {
  const char* name;
  const char* script;  // empty: no script
  std::vector<std::string> args;
  // Where each message ends up after a whole run, and how many times:
  // "netmail", "bounce" (a bounce in the netmail directory), "moved",
  // "copies", "packet" (the outbound), "inbound", "jam".
  std::map<std::string, int> expected;
  const char* resultPlace;     // the only place that may hold an extra copy
  // Also widens what judge tolerates: extra copies of both messages of one packet instead of a
  // single message.
  bool arrivesPacked = false;  // in two inbound packets, not as stored messages
  bool marksSent = false;      // setAfterPack holds Sent
};

// gtest finds this by the type's namespace when it prints the parameter; without it a failure
// would show the struct as raw bytes.
void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

const std::vector<SweepCase>& sweepCases() {
  static const std::vector<SweepCase> cases = {
      {"PackThenDelete", "PACK\nDELETE\n", {"/Q"}, {{"packet", 1}}, "packet"},
      {"PackMarkingSent",
       "-SNT\nPACK\n",
       {"/Q"},
       {{"netmail", 1}, {"packet", 1}},
       "packet",
       false,
       true},
      {"PackPktThenDelete", "PACKPKT\nDELETE\n", {"/Q"}, {{"packet", 1}}, "packet"},
      {"Move", "MOVE moved\n", {"/Q"}, {{"moved", 1}}, "moved"},
      // Received marks what was done, so that the run after the kill does
      // not copy or post everything again.
      {"Copy", "-RCV\nCOPY copies\nSETRCV\n", {"/Q"}, {{"netmail", 1}, {"copies", 1}}, "copies"},
      {"BounceThenDelete",
       "FROMNAME Ann\nBOUNCE bounce.tpl\nDELETE\n",
       {"/Q"},
       {{"bounce", 1}},
       "bounce"},
      {"Unpack", "", {"/Q", "/U", "inbound", "netmail"}, {{"netmail", 1}}, "netmail", true},
      {"WriteToJamEcho",
       "-RCV\nWRITETOJAMECHO jam/echo \"Ann\" 2:450/10 \"All\" post.tpl \"Seen\"\nSETRCV\n",
       {"/Q"},
       {{"netmail", 1}, {"jam", 1}},
       "jam"},
  };
  return cases;
}

// Fixed width matters: addFound cuts out exactly eight characters and packetOf reads the number
// from the seventh on. token(3) is "SWEEP-03".
std::string token(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "SWEEP-%02d", i);
  return text;
}

// Inbound packets hold two messages each.
int packetOf(const std::string& tok) { return (std::stoi(tok.substr(6)) - 1) / 2; }

// Builds the tree that is copied afresh for the clean run and for each kill point. The scan,
// script and outbound paths set here are relative, because an absolute one would lead every copy
// back into this directory.
void buildStart(const TempDir& dir, const SweepCase& sweep) {
  MainConfig config = defaultMainConfig();
  setFieldText(config.mainAddress, "2:450/1");
  setFieldText(config.scanFiles, "netmail/*.msg");
  if (sweep.marksSent) config.setAfterPack = kSent;
  writeConfig(dir, config);
  writeDomains(dir, {defaultDomain("outbound")});
  writeNodeIndex(dir, {{2, 450, 1, 0}, {2, 450, 10, 0}, {2, 450, 20, 0}});
  if (*sweep.script) {
    dir.write("sweep.scr", sweep.script);
    writeScripts(dir, {"sweep.scr"});
  } else {
    writeScripts(dir, {});
  }
  // A message made from either template must still carry a token in its subject or text, or
  // addFound reports it as damage.
  dir.write("bounce.tpl", "Your message ~S was not delivered.\r");
  dir.write("post.tpl", "Seen: ~S\r");
  // Made even for cases that do not use them: the survey walks these folders with
  // directory_iterator, which throws when a directory is missing.
  for (const char* sub : {"netmail", "moved", "copies", "jam", "inbound"})
    fs::create_directories(dir.file(sub));
  std::vector<PackedMessage> packets[2];
  for (int i = 1; i <= kMessages; ++i) {
    std::string tok = token(i);
    if (sweep.arrivesPacked) {
      // Messages 1 and 2 go into a.pkt, 3 and 4 into b.pkt, so a kill can fall between two packets
      // as well as inside one.
      packets[packetOf(tok)].push_back(
          packedNetmail("Report " + tok, "\x01INTL 2:450/1 2:450/10\rToken " + tok + "\r"));
      continue;
    }
    MessageFixture m;
    m.from("Ann", 450, 10).to("Bob", 450, 20).subject(("Report " + tok).c_str());
    setFieldText(m.header.dateTime, "05 Mar 98  07:08:09");
    // Each message gets its own MSGID, with a serial of eight digits as long as i has one digit:
    // message 3 gets 00000003.
    m.kludge("INTL 2:450/20 2:450/10").kludge("MSGID: 2:450/10 0000000" + std::to_string(i));
    // The token is in the subject and again in the text. The line after it lets the content
    // comparison notice a text that was cut behind the token.
    m.line("Token " + tok).line("A second line of the report.");
    dir.write("netmail/" + std::to_string(i) + ".msg", m.bytes());
  }
  if (sweep.arrivesPacked) {
    dir.write("inbound/a.pkt", packetBytes(packets[0]));
    dir.write("inbound/b.pkt", packetBytes(packets[1]));
  }
}

// One message found after the runs.
struct Found {
  // place is a key of SweepCase::expected and is what judge counts by; where names the file or
  // index entry and only serves the reports.
  std::string place, where, token;
  std::string content;  // names, subject and text without whole control lines
  // Stays 0 for JAM messages, as surveyJam passes no attribute. judge reads it only for messages
  // in netmail.
  uint16_t attribute = 0;
};

// Holds one Found per copy, so a message lying in two places is listed twice. Damage is collected
// instead of ending the survey, so one broken file does not hide the state of the others.
struct Survey {
  std::vector<Found> found;
  std::vector<std::string> damage;
  std::vector<std::string> outboundPackets;  // relative paths
};

// Drops the lines that start with byte 1, so that the content comparison does not depend on them.
// A control line without its closing CR is kept on purpose: it was cut, and must make the content
// differ from the clean run. "\x01PID a\rHi\r\x01Via" becomes "Hi\r\x01Via".
std::string withoutControlLines(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\r', pos);
    bool whole = end != std::string::npos;
    // end moves one past the CR, so the CR stays with its line; without a CR the rest of the text
    // is the last line.
    end = whole ? end + 1 : text.size();
    if (!(text[pos] == '\x01' && whole)) out += text.substr(pos, end - pos);
    pos = end;
  }
  return out;
}

// Every kind of store ends here, which gives messages from .msg files, packets and the JAM base
// the same content format and makes them comparable with their references. Without a token a
// message cannot be counted, so it goes to damage and not to found.
void addFound(Survey& survey, const std::string& place, const std::string& where,
              const std::string& from, const std::string& to, const std::string& subject,
              const std::string& text, uint16_t attribute = 0) {
  Found item{place, where, "", from + "|" + to + "|" + subject + "|" + withoutControlLines(text),
             attribute};
  size_t at = (subject + text).find("SWEEP-");
  if (at == std::string::npos) {
    survey.damage.push_back(where + " holds a message without a token");
    return;
  }
  // Eight is the length of "SWEEP-01".
  item.token = (subject + text).substr(at, 8);
  survey.found.push_back(item);
}

// Reads each .msg file of one folder. A file shorter than the header is damage and is not parsed,
// since the copy into the header below would read past its end.
void surveyStored(const TempDir& dir, Survey& survey, const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(dir.file(folder))) {
    std::string name = entry.path().filename().string();
    // The length test must come first, as size() - 4 would wrap around for a shorter name. Files
    // with another ending count neither as messages nor as damage.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") continue;
    std::string where = folder + "/" + name, bytes = dir.read(where);
    StoredMessageHeader header;
    if (bytes.size() < sizeof header) {
      survey.damage.push_back(where + " is " + std::to_string(bytes.size()) +
                              " bytes, shorter than a header");
      continue;
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    std::string from = fieldText(header.fromUserName);
    // Bounces are written into netmail beside the originals. The sender name tells them apart;
    // without this a bounce would be taken for an original that was never deleted.
    std::string place = folder == "netmail" && from == "Kelvane" ? "bounce" : folder;
    addFound(survey, place, where, from, fieldText(header.toUserName), fieldText(header.subject),
             bytes.substr(sizeof header), header.attribute);
  }
}

// Serves both inbound and outbound packets. Only a missing packet header ends the check; after
// other damage the readable messages are still counted, so judge can tell which ones are lost.
void surveyPacket(const TempDir& dir, Survey& survey, const std::string& place,
                  const std::string& where) {
  std::string bytes = dir.read(where);
  if (bytes.size() < sizeof(PacketHeader)) {
    survey.damage.push_back(where + " is " + std::to_string(bytes.size()) +
                            " bytes, shorter than a packet header");
    return;
  }
  ParsedPacket packet = parsePacket(bytes);
  if (packet.header.packetType != 2) survey.damage.push_back(where + " is not a Type-2 packet");
  // What follows the last whole message must be exactly the two zero bytes that end a packet. An
  // empty rest means the end was never written, a longer one means bytes that do not form a whole
  // message.
  if (packet.rest != std::string(2, '\0'))
    survey.damage.push_back(where + " does not end with whole messages and the zero word (" +
                            std::to_string(packet.rest.size()) + " bytes left over)");
  for (const PackedMessage& m : packet.messages)
    addFound(survey, place, where, m.fromName, m.toName, m.subject, m.text, m.header.attribute);
}

// Copies a structure out of the bytes, or returns false and leaves out untouched when it does not
// fit. The offset is compared first because the subtraction would wrap: with 8 bytes and offset
// 10, 8 - 10 is a huge unsigned number and would pass the second test.
template <typename T>
bool readAt(const std::string& bytes, size_t offset, T& out) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof out) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof out);
  return true;
}

// Walks the base as a reader would: from each index record to its message header, on to the
// subfields behind it and to the text in the .jdt. No .jhr and no .jdx means that nothing was
// posted, which is not damage in itself; judge reports the missing messages.
void surveyJam(const TempDir& dir, Survey& survey, const std::string& base) {
  if (!dir.exists(base + ".jhr") && !dir.exists(base + ".jdx")) return;
  std::string jhr = dir.read(base + ".jhr"), jdx = dir.read(base + ".jdx"),
              jdt = dir.read(base + ".jdt");
  JamBaseHeader head;
  if (!readAt(jhr, 0, head) || std::memcmp(head.signature, "JAM", 4) != 0) {
    survey.damage.push_back(base + ".jhr has no whole base header");
    return;
  }
  // Reported, but the loop below still reads the whole records before the cut.
  if (jdx.size() % sizeof(JamIndexRecord) != 0)
    survey.damage.push_back(base + ".jdx is cut inside an index record");
  uint32_t valid = 0;
  for (size_t k = 0; k + sizeof(JamIndexRecord) <= jdx.size(); k += sizeof(JamIndexRecord)) {
    JamIndexRecord record;
    readAt(jdx, k, record);
    if (record.toCrc == 0xFFFFFFFF && record.hdrOffset == 0xFFFFFFFF) continue;  // deleted
    JamMessageHeader header;
    std::string entry = base + ".jdx entry " + std::to_string(k / sizeof record);
    // The order matters: once readAt has succeeded, the header lies inside the .jhr and the
    // subtraction for the subfields cannot wrap. The text end is added in 64 bits, as two large
    // 32-bit values could wrap to a small sum and pass.
    if (!readAt(jhr, record.hdrOffset, header) || std::memcmp(header.signature, "JAM", 4) != 0 ||
        jhr.size() - record.hdrOffset - sizeof header < header.subfieldLen ||
        uint64_t{header.txtOffset} + header.txtLen > jdt.size()) {
      survey.damage.push_back(entry + ": its header, subfields or text cannot be read");
      continue;
    }
    ++valid;
    std::map<uint16_t, std::string> fields;
    size_t sub = record.hdrOffset + sizeof header, end = sub + header.subfieldLen;
    JamSubfieldHeader field;
    while (sub < end && readAt(jhr, sub, field) && end - sub - sizeof field >= field.datLen) {
      // Keyed by the subfield number; a later subfield with the same number replaces the earlier
      // one.
      fields[field.loId] = jhr.substr(sub + sizeof field, field.datLen);
      sub += sizeof field + field.datLen;
    }
    // Subfields that fill their area exactly leave sub equal to end. Stopping short or stepping
    // over it means a subfield is cut or has a wrong length.
    if (sub != end) survey.damage.push_back(entry + ": its subfields do not fill SubfieldLen");
    // In JAM, subfield 2 is the sender name, 3 the receiver name and 6 the subject. A missing one
    // reads as an empty string, and the content then differs from the clean run.
    addFound(survey, "jam", entry, fields[2], fields[3], fields[6],
             jdt.substr(header.txtOffset, header.txtLen));
  }
  // Catches a kill between writing the index and updating the base header: a message in one but
  // not in the other makes the two numbers differ.
  if (head.activeMsgs != valid)
    survey.damage.push_back(base + ".jhr counts " + std::to_string(head.activeMsgs) +
                            " active messages, the index holds " + std::to_string(valid));
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Gathers everything both runs left, wherever it lies, so a message that ended up in a place the
// case does not expect is seen too.
Survey survey(const TempDir& dir) {
  Survey result;
  for (const char* folder : {"netmail", "moved", "copies"}) surveyStored(dir, result, folder);
  for (const auto& entry : fs::directory_iterator(dir.file("inbound"))) {
    std::string where = "inbound/" + entry.path().filename().string();
    if (endsWith(where, ".pkt")) surveyPacket(dir, result, "inbound", where);
    // buildStart writes only whole packets, so a .bad file means that a run took one of them for
    // damaged.
    if (endsWith(where, ".bad")) result.damage.push_back(where + ": a packet set aside as damaged");
  }
  // outbound is not among the folders buildStart creates, and iterating a missing directory would
  // throw.
  if (dir.exists("outbound")) {
    for (const auto& entry : fs::recursive_directory_iterator(dir.file("outbound"))) {
      std::string name = entry.path().filename().string();
      std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
      // Accepts .pkt and three-letter extensions ending in "ut": for ".out", substr(2) is "ut" and
      // the letter before it may be any.
      bool packet = ext == ".pkt" || (ext.size() == 4 && ext[0] == '.' && ext.substr(2) == "ut");
      if (!entry.is_regular_file() || !packet) continue;
      std::string where = fs::relative(entry.path(), dir.path()).string();
      result.outboundPackets.push_back(where);
      surveyPacket(dir, result, "packet", where);
    }
  }
  surveyJam(dir, result, "jam/echo");
  return result;
}

// A packet of PACKPKT is only sent when a flow file lists it.
void checkFlowFiles(const TempDir& dir, const Survey& found, std::vector<std::string>& problems) {
  std::set<std::string> listed;
  for (const auto& entry : fs::recursive_directory_iterator(dir.file("outbound"))) {
    // Takes only extensions of three letters ending in "lo", such as ".flo"; the dot is the fourth
    // character.
    if (entry.path().extension().string().size() != 4 || !endsWith(entry.path().string(), "lo"))
      continue;
    std::istringstream lines(dir.read(fs::relative(entry.path(), dir.path()).string()));
    for (std::string line; std::getline(lines, line);) listed.insert(line);
  }
  // The entry must be "^" followed by the packet's path relative to the test directory. Files
  // ending in "ut" are passed over, as they need no flow file.
  for (const std::string& packet : found.outboundPackets)
    if (endsWith(packet, ".pkt") && !listed.count("^" + packet))
      problems.push_back(packet + " is in no flow file");
}

// crashmail must toss every message the outbound packets hold.
void checkTossedByCrashmail(const TempDir& dir, const Survey& found,
                            std::vector<std::string>& problems) {
  // Looked up once for the whole program. Without crashmail this check is left out and the others
  // still apply.
  static const std::optional<std::string> crashmail = peerBinary("crashmail");
  if (!crashmail || found.outboundPackets.empty()) return;
  std::string root = dir.file("cm");
  writeCrashmailPrefs(root);
  for (size_t i = 0; i < found.outboundPackets.size(); ++i) {
    char name[32];
    // Copies are renamed 00000001.pkt, 00000002.pkt and so on, so a .out file also arrives as
    // .pkt, and equal names from different directories cannot clash.
    std::snprintf(name, sizeof name, "/in/%08zx.pkt", i + 1);
    fs::copy_file(dir.file(found.outboundPackets[i]), root + name);
  }
  runProgram(*crashmail, dir, {"SETTINGS", root + "/crashmail.prefs", "TOSS", "NOSECURITY"});
  // Multisets, because a tolerated extra copy is packed twice and must then be tossed twice.
  std::multiset<std::string> packed, tossed;
  for (const Found& item : found.found)
    if (item.place == "packet") packed.insert(item.token);
  for (const auto& entry : fs::directory_iterator(root + "/netmail")) {
    std::string bytes = dir.read(fs::relative(entry.path(), dir.path()).string());
    size_t at = bytes.find("SWEEP-");
    if (at != std::string::npos) tossed.insert(bytes.substr(at, 8));
  }
  // Equal tokens are not enough: a packet still waiting or set aside means crashmail did not
  // accept all of it.
  bool leftOver = !fs::is_empty(root + "/in") || !fs::is_empty(root + "/bad");
  if (packed != tossed || leftOver)
    problems.push_back("crashmail tossed " + std::to_string(tossed.size()) + " of the " +
                       std::to_string(packed.size()) + " packed messages" +
                       (leftOver ? " and left packets or bad mail" : ""));
  fs::remove_all(root);
}

struct Verdict {
  std::vector<std::string> problems;
  // Messages with an extra copy in resultPlace. These are reported in the summary and are no
  // problem by themselves.
  int duplicates = 0;
};

// references: what a clean run wrote for each place and token, learnt from
// the clean run itself.
Verdict judge(const SweepCase& sweep, const TempDir& dir,
              std::map<std::string, std::string>& references, bool learn) {
  // Three checks follow on one survey: each copy against its reference, then the number of copies
  // for each token and place, then whether the extra copies belong to one unit of work.
  Verdict verdict;
  Survey found = survey(dir);
  verdict.problems = found.damage;
  std::map<std::string, std::map<std::string, int>> counts;  // token, place
  for (const Found& item : found.found) ++counts[item.token][item.place];
  for (const Found& item : found.found) {
    std::string key = item.place + " " + item.token;
    // emplace keeps the first copy found, so a second copy in the clean run is compared with the
    // first.
    if (learn) references.emplace(key, item.content);
    // A copy in a place the clean run left empty has no reference. It is not compared here; the
    // counts below report it.
    if (references.count(key) && item.content != references[key])
      verdict.problems.push_back(item.where + ": " + item.token +
                                 " differs from what a clean run writes");
    // Sent tells the next run that a message is done, so a message with the mark but without a
    // packed copy would never go out.
    if (sweep.marksSent && item.place == "netmail" && (item.attribute & kSent) != 0 &&
        counts[item.token]["packet"] == 0)
      verdict.problems.push_back(item.where + " is marked Sent but in no packet");
  }
  std::set<std::string> extra;
  for (int i = 1; i <= kMessages; ++i) {
    std::string tok = token(i);
    std::map<std::string, int> places = counts[tok];
    // Adds the expected places where nothing was found, with 0 copies. Without them a lost message
    // would have no entry to compare. emplace leaves existing counts alone.
    for (const auto& [place, count] : sweep.expected) places.emplace(place, 0);
    for (const auto& [place, count] : places) {
      int want = sweep.expected.count(place) ? sweep.expected.at(place) : 0;
      if (count == want) continue;
      // For Move, two copies in moved and none in netmail pass as one extra. One in moved and one
      // still in netmail do not, because netmail is not resultPlace.
      if (count == want + 1 && place == sweep.resultPlace) {
        extra.insert(tok);
        continue;
      }
      verdict.problems.push_back(tok + " " + (count < want ? "lost: " : "too often: ") +
                                 std::to_string(count) + " in " + place + ", expected " +
                                 std::to_string(want));
    }
  }
  bool oneUnit = extra.size() <= 1;
  // Tokens 01 and 02 share packet 0 and may both be there twice. 02 and 03 come from different
  // packets, so extra copies of both mean that finished work was done again.
  if (sweep.arrivesPacked && !extra.empty()) {
    oneUnit = true;
    for (const std::string& tok : extra)
      oneUnit = oneUnit && packetOf(tok) == packetOf(*extra.begin());
  }
  if (!oneUnit) {
    std::string list;
    for (const std::string& tok : extra) list += " " + tok;
    verdict.problems.push_back("extra copies of more than the message being worked on:" + list);
  }
  verdict.duplicates = static_cast<int>(extra.size());
  // Only for cases that expect packets, as checkFlowFiles iterates outbound without testing that
  // it exists.
  if (sweep.expected.count("packet")) checkFlowFiles(dir, found, verdict.problems);
  checkTossedByCrashmail(dir, found, verdict.problems);
  return verdict;
}

// The file-changing calls of one clean run, by syscall name.
std::map<std::string, int> countCalls(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> command = {
      "-f",       "-c", "-o", dir.file("calls"), "-e", std::string("trace=") + kChangingCalls,
      KELVANE_BIN};
  command.insert(command.end(), args.begin(), args.end());
  runProgram(kStrace, dir, command);
  std::map<std::string, int> calls;
  std::istringstream table(dir.read("calls"));
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line);
    std::vector<std::string> columns;
    for (std::string word; words >> word;) columns.push_back(word);
    if (columns.size() >= 5 && std::isdigit(static_cast<unsigned char>(columns[3][0])) &&
        columns.back() != "total")
      calls[columns.back()] = std::stoi(columns[3]);
  }
  std::remove(dir.file("calls").c_str());
  return calls;
}

// Finding the message on the console or in the log is enough.
bool sayRemovedStaleFlag(const TempDir& dir, const RunResult& run) {
  const char* said = "Removed stale kelvane.bsy of process";
  return run.console.find(said) != std::string::npos ||
         dir.read("kelvane.log").find(said) != std::string::npos;
}

// "openat 3-5,9; write 2" from a list of kill points.
std::string pointList(const std::vector<std::pair<std::string, int>>& points) {
  // Each list comes out ascending because the sweep counts n upwards; the search for ranges below
  // depends on that.
  std::map<std::string, std::vector<int>> bySyscall;
  for (const auto& [syscall, n] : points) bySyscall[syscall].push_back(n);
  std::string out;
  for (const auto& [syscall, numbers] : bySyscall) {
    out += (out.empty() ? "" : "; ") + syscall + " ";
    for (size_t i = 0; i < numbers.size();) {
      // j runs to the end of a row of consecutive numbers. With 3, 4, 5, 9 it stops at 5 and gives
      // "3-5"; the next round starts at 9 and adds ",9".
      size_t j = i;
      while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
      out += (i ? "," : "") + std::to_string(numbers[i]) +
             (j > i ? "-" + std::to_string(numbers[j]) : "");
      i = j + 1;
    }
  }
  return out;
}

class CrashSweep : public testing::TestWithParam<SweepCase> {};
}  // namespace

TEST_P(CrashSweep, EveryKillPointLeavesMessagesWholeAndOnce) {
  if (access(kStrace, X_OK) != 0)
    GTEST_SKIP() << "strace is not installed (apt-get install strace); skipping the crash sweep";
  {
    TempDir probe;
    if (runProgram(kStrace, probe, {"-f", "-o", "/dev/null", "true"}).status != 0)
      GTEST_SKIP() << "strace cannot trace here (no ptrace in this sandbox); "
                      "skipping the crash sweep";
  }
  const SweepCase& sweep = GetParam();
  auto started = std::chrono::steady_clock::now();
  TempDir start;
  buildStart(start, sweep);

  std::map<std::string, std::string> references;
  std::map<std::string, int> calls;
  {
    TempDir clean;
    fs::copy(start.path(), clean.path(), fs::copy_options::recursive);
    calls = countCalls(clean, sweep.args);
    Verdict verdict = judge(sweep, clean, references, true);
    ASSERT_TRUE(verdict.problems.empty() && verdict.duplicates == 0)
        << "a clean run already fails: " << testing::PrintToString(verdict.problems);
    ASSERT_FALSE(clean.exists("kelvane.bsy"));
  }
  ASSERT_FALSE(calls.empty()) << "strace counted no file-changing calls";

  int points = 0, kills = 0, duplicates = 0;
  std::map<std::string, std::vector<std::pair<std::string, int>>> failing;  // by problem
  std::set<std::pair<std::string, int>> failingPoints;
  for (const auto& [syscall, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      ++points;
      TempDir point;
      fs::copy(start.path(), point.path(), fs::copy_options::recursive);
      std::vector<std::string> command = {
          "-f",       "-qq",
          "-o",       "/dev/null",
          "-e",       "trace=" + syscall,
          "-e",       "inject=" + syscall + ":signal=SIGKILL:when=" + std::to_string(n),
          KELVANE_BIN};
      command.insert(command.end(), sweep.args.begin(), sweep.args.end());
      bool killed = runProgram(kStrace, point, command).status != 0;
      kills += killed;
      bool flagLeft = point.exists("kelvane.bsy");
      std::vector<std::string> problems;
      RunResult again = runKelvane(point, sweep.args);
      if (again.console.find("Kelvane is busy") != std::string::npos) {
        problems.push_back("the busy flag left by the kill stopped the next run");
        std::remove(point.file("kelvane.bsy").c_str());  // to judge the data all the same
        again = runKelvane(point, sweep.args);
      } else if (flagLeft && !sayRemovedStaleFlag(point, again)) {
        problems.push_back("the next run did not report removing the stale busy flag");
      }
      if (again.status != 0)
        problems.push_back("the next run ended with status " + std::to_string(again.status));
      if (point.exists("kelvane.bsy")) problems.push_back("kelvane.bsy is left after the next run");
      Verdict verdict = judge(sweep, point, references, false);
      problems.insert(problems.end(), verdict.problems.begin(), verdict.problems.end());
      duplicates += verdict.duplicates;
      for (const std::string& problem : problems) failing[problem].push_back({syscall, n});
      if (!problems.empty()) failingPoints.insert({syscall, n});
    }
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string counted;
  for (const auto& [syscall, count] : calls) counted += " " + syscall + " " + std::to_string(count);
  std::cout << "[ sweep    ] " << sweep.name << ": " << points << " kill points ("
            << counted.substr(1) << "), " << kills << " runs killed, " << duplicates
            << " tolerated duplicates, " << failingPoints.size() << " failing points, "
            << static_cast<int>(seconds) << " s\n";
  if (failing.empty()) return;
  std::string report;
  for (const auto& [problem, at] : failing)
    report += "\n  " + problem + "\n      at " + pointList(at);
  ADD_FAILURE() << sweep.name << ": " << failingPoints.size() << " of " << points
                << " kill points fail (syscall and call number N):" << report;
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSweep, testing::ValuesIn(sweepCases()),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.name);
                         });
