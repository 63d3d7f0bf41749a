// binkd working beside the tracker: a mailer that sends a node's outbound
// while the tracker packs, attaches and routes mail for that node. binkd
// sends a packet with the length it had when opened and deletes it once the
// far end has it, so whatever the tracker adds meanwhile is lost. Every
// message written must reach the far node once and whole, or still wait in
// the outbound.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "tests/e2e/outbound_node.h"
#include "tests/e2e/peers.h"

namespace {
// One constant port is enough, because both binkds run inside inPrivateNetwork, where programs
// outside the test cannot hold it.
constexpr int kPort = 24555;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A file that cannot be opened gives an empty string, so a log that does not exist yet can be
// polled like any other.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool contains(const std::string& path, const std::string& text) {
  return readFile(path).find(text) != std::string::npos;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The condition is tried before the clock is read, so it runs at least once, and once more after
// the last sleep. It may have effects of its own: waitExit collects a child through it.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = Clock::now() + milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// The child has ended (and was waited for) within the time.
bool waitExit(pid_t pid, int timeoutMs) {
  // While the child runs waitpid returns 0. Success also collects it, so asking again for the same
  // pid would get an error and use up the whole time.
  return waitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, timeoutMs);
}

// Facts the body of inPrivateNetwork (a child process) leaves for the test.
void note(const TempDir& dir, const std::string& key, std::string value) {
  // Line breaks are turned into a visible \n because notes reads one fact from each line. The key
  // ends at the first space and must contain none.
  for (size_t at = value.find('\n'); at != std::string::npos; at = value.find('\n', at))
    value.replace(at, 1, "\\n");
  std::ofstream(dir.file("notes"), std::ios::app) << key << ' ' << value << '\n';
}

std::map<std::string, std::string> notes(const TempDir& dir) {
  // A later fact replaces an earlier one with the same key. Reading the key leaves the space after
  // it in the stream, so it is cut from the front of the value.
  std::map<std::string, std::string> facts;
  std::istringstream in(dir.read("notes"));
  std::string key, value;
  while (in >> key && std::getline(in, value)) facts[key] = value.empty() ? "" : value.substr(1);
  return facts;
}

std::string msgidOf(const std::string& text) {
  size_t at = text.find("\x01MSGID: ");
  if (at == std::string::npos) return "";
  // Skips the control byte and the seven characters of the tag. If no carriage return follows, the
  // length comes out larger than the rest and substr takes everything to the end.
  at += 8;
  return text.substr(at, text.find('\r', at) - at);
}

// A packet read with no leniency: any message cut short, a missing or
// misplaced closing word, or stray bytes make it unsound.
struct StrictPacket {
  std::string fault;                // empty when sound
  std::vector<std::string> msgids;  // of the messages read whole
};

// Expects a header, then messages that each open with the word 2, then a zero word as the last two
// bytes. At a fault it returns at once, but the msgids read so far stay in the result, which lets
// Tally say how many messages a damaged packet held.
StrictPacket readStrictly(const std::string& bytes) {
  StrictPacket packet;
  if (bytes.size() < sizeof(PacketHeader)) {
    packet.fault = "shorter than a packet header (" + std::to_string(bytes.size()) + " bytes)";
    return packet;
  }
  PacketHeader header;
  // Copied instead of cast, since the bytes of a string need not be aligned for the struct.
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.packetType != 2) {
    packet.fault = "packet type " + std::to_string(header.packetType);
    return packet;
  }
  size_t pos = sizeof header;
  // Takes the text up to the next NUL, which must lie within limit bytes: with 36, at most 35
  // characters pass. pos moves on only if the field is good.
  auto field = [&](size_t limit, std::string& out) {
    size_t nul = bytes.find('\0', pos);
    if (nul == std::string::npos || nul - pos >= limit) return false;
    out = bytes.substr(pos, nul - pos);
    pos = nul + 1;
    return true;
  };
  for (;;) {
    // Noted before pos moves, so a fault names the place where the message began and not where
    // reading stopped.
    std::string at = " at offset " + std::to_string(pos) + " of " + std::to_string(bytes.size());
    // pos never goes beyond the size, as each advance is checked first, so this unsigned
    // subtraction cannot wrap around.
    if (bytes.size() - pos < 2) {
      packet.fault = "no closing zero word" + at;
      return packet;
    }
    unsigned type =
        static_cast<unsigned char>(bytes[pos]) | static_cast<unsigned char>(bytes[pos + 1]) << 8;
    if (type == 0) {
      if (pos + 2 != bytes.size()) packet.fault = "bytes after the closing word" + at;
      return packet;
    }
    if (type != 2 || bytes.size() - pos < sizeof(PackedMessageHeader)) {
      packet.fault =
          (type == 2 ? "message header cut" : "message type " + std::to_string(type)) + at;
      return packet;
    }
    pos += sizeof(PackedMessageHeader);
    std::string date, to, from, subject, text;
    // The fields are read in the order they are stored, and the first bad one ends the reading.
    // Only the text has no limit on its length.
    if (!field(20, date) || !field(36, to) || !field(36, from) || !field(72, subject) ||
        !field(std::string::npos, text)) {
      packet.fault = "message cut" + at;
      return packet;
    }
    packet.msgids.push_back(msgidOf(text));
  }
}

bool isPacketName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  std::string extension = name.substr(dot + 1);
  // Besides .pkt, any letter before "ut" is accepted, since that letter carries the flavour: .out
  // and .cut both count. The length check above guarantees three characters, so taking the part
  // after the first is always possible.
  return extension == "pkt" || extension.substr(1) == "ut";
}

bool isFlowName(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && name.size() - dot == 4 && name.substr(dot + 2) == "lo";
}

// Copies of each MSGID found whole at the far node and still queued at
// ours, and each attached file sent or still listed.
struct Tally {
  // The first two maps are keyed by MSGID, the file maps by the name up to its first dot, such as
  // att00012. faults also takes up sound packets that no flow file lists.
  std::map<std::string, int> arrived, queued;
  std::map<std::string, int> filesArrived, filesListed;
  std::vector<std::string> faults;
  int damagedMessages = 0;

  // Nothing from an unsound packet is counted, not even messages that came before the fault. They
  // then show up as lost, unless another packet holds them whole.
  void packet(const std::string& path, std::map<std::string, int>& into) {
    StrictPacket read = readStrictly(readFile(path));
    if (!read.fault.empty()) {
      faults.push_back(path + ": " + read.fault);
      damagedMessages += static_cast<int>(read.msgids.size());
      return;
    }
    for (const std::string& msgid : read.msgids) ++into[msgid];
  }

  // The far node's inbound: attached files by their stem (binkd gives a
  // second copy of a name another extension), every other file a packet.
  void inbound(const std::string& directory, const std::string& filePrefix) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      std::string name = entry.path().filename().string();
      // An empty prefix means that no files were attached, and whatever came in is read as a
      // packet.
      if (!filePrefix.empty() && name.rfind(filePrefix, 0) == 0)
        ++filesArrived[name.substr(0, name.find('.'))];
      else
        packet(entry.path().string(), arrived);
    }
  }

  // Our outbound: packets, and the lines of flow files binkd has not sent
  // (relative ones taken from the node's directory, as the tracker wrote them).
  void outbound(const std::string& root, const std::string& nodeDir) {
    // Gives each path one spelling, so that a relative line in a flow file and a path found by
    // walking the tree compare equal. The weak form is used because a listed file may no longer
    // exist.
    auto canonical = [&](const std::string& path) {
      std::filesystem::path full = path;
      if (full.is_relative()) full = std::filesystem::path(nodeDir) / full;
      return std::filesystem::weakly_canonical(full).string();
    };
    std::map<std::string, int> listedPaths;
    std::vector<std::string> packets;
    if (!std::filesystem::exists(root)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::string name = entry.path().filename().string();
      if (isPacketName(name)) packets.push_back(canonical(entry.path().string()));
      if (!isFlowName(name)) continue;
      std::istringstream lines(readFile(entry.path().string()));
      std::string line;
      while (std::getline(lines, line)) {
        // A line marked ~ has been sent already. The marks ^ and # belong to the flow file and not
        // to the path, so they are taken off.
        if (line.empty() || line[0] == '~') continue;
        if (line[0] == '^' || line[0] == '#') line.erase(0, 1);
        ++listedPaths[canonical(line)];
        std::string name = std::filesystem::path(line).filename().string();
        // Listed packets are counted here as well, under names that no test looks up.
        ++filesListed[name.substr(0, name.find('.'))];
      }
    }
    // Packets wait until the walk is over, because the flow file that lists one may be visited
    // after it. Only .pkt files need such a line; the others are found by the mailer through their
    // own names.
    for (const std::string& path : packets) {
      packet(path, queued);
      if (path.ends_with(".pkt") && listedPaths[path] == 0)
        faults.push_back(path + ": left in the outbound, listed in no flow file");
    }
  }
};

std::string firstFew(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size() && i < 5; ++i) text += "\n  " + items[i];
  return text + (items.size() > 5 ? "\n  ..." : "");
}

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(directory)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Any flow file counts as mail, even one whose lines have all been sent, so the outbound is empty
// only once binkd has removed it.
bool holdsMail(const std::string& outbound) {
  if (!std::filesystem::exists(outbound)) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(outbound)) {
    std::string name = entry.path().filename().string();
    if (isPacketName(name) || isFlowName(name)) return true;
  }
  return false;
}

size_t messagesIn(const std::string& directory) {
  size_t count = 0;
  for (const std::string& name : filesIn(directory)) count += name.ends_with(".msg");
  return count;
}

// Lines longer than a bare greeting, so packets take binkd a while.
std::string padding(int serial) {
  std::string text;
  for (int line = 0; line < 3; ++line)
    text += "Line " + std::to_string(line) + " of message " + std::to_string(serial) +
            ", written while the mailer was sending the outbound of this node.\r";
  return text;
}

// Where a streamed message goes, and what it carries.
struct Letter {
  std::string fromAddress;  // zone:net/node
  uint16_t fromNet, fromNode;
  std::string toAddress;
  uint16_t toNet, toNode;
  std::string subject;
};

// Ann at 2:450/10 to Bob at 2:450/20, as the outbound node has them.
Letter nodeLetter() { return {"2:450/10", 450, 10, "2:450/20", 450, 20, "Report"}; }

// Built from address and serial alone, so the checks can work out each MSGID again: serial 255
// from 2:450/10 gives "2:450/10 000000ff".
std::string msgidFor(const Letter& letter, int serial) {
  char number[16];
  std::snprintf(number, sizeof number, "%08x", serial);
  return letter.fromAddress + " " + number;
}

std::string letterBytes(const Letter& letter, int serial) {
  MessageFixture m;
  m.from("Ann", letter.fromNet, letter.fromNode).to("Bob", letter.toNet, letter.toNode);
  m.subject(letter.subject.c_str()).attribute(0x0101);
  setFieldText(m.header.dateTime, kMessageDate);
  m.kludge("INTL " + letter.toAddress + " " + letter.fromAddress);
  m.kludge("MSGID: " + msgidFor(letter, serial));
  m.line("Hello");
  m.text += padding(serial);
  return m.bytes();
}

// Writes the file elsewhere on the same file system and links it under
// the first free number from `number` on, so the tracker never sees it half
// written. Returns the number taken, 0 on failure.
int linkWhole(const TempDir& dir, const std::string& netmail, const std::string& bytes,
              int& number) {
  // The name carries the process id, because the forked writer and the test itself both come
  // through here and must not share a staged file.
  std::string staged = dir.file("staging/" + std::to_string(getpid()));
  {
    std::ofstream out(staged, std::ios::binary);
    out << bytes;
    // Flushed by hand, since an error met while the stream closes itself would go unseen. The
    // block then closes the file before it is linked.
    if (!out.flush()) return 0;
  }
  // Unlike rename, link refuses a name that is taken, so an existing message is never replaced and
  // the next number is tried. Any other error ends the attempt.
  for (;; ++number) {
    std::string target = dir.file(netmail + "/" + std::to_string(number) + ".msg");
    if (link(staged.c_str(), target.c_str()) == 0) break;
    if (errno != EEXIST) return 0;
  }
  unlink(staged.c_str());
  // number is left one past the number used, so the next call does not try it again.
  return number++;
}

// The file attached to the serial's message, and what it holds.
std::string attachName(int serial) {
  // Up to 99999 the part before the dot has 8 characters. The checks depend on this when they cut
  // it off and read the serial back from the five digits.
  char name[32];
  std::snprintf(name, sizeof name, "att%05d.txt", serial);
  return name;
}

std::string attachBody(int serial) {
  return "Attached file of message " + std::to_string(serial) + "\n" + std::string(200, 'a');
}

// --- binkd calling all the while -----------------------------------------

enum class Layout { outboundNode, sampleNode, recipe };

struct MailerCase {
  const char* name;
  // outboundNode is set up from the fixture, while the other two copy the sample node. recipe then
  // puts the script from the documentation in place of route.scr. Both bring their own scripts, so
  // script is null for them.
  Layout layout;
  const char* script;  // test.scr of the outbound node
  bool attach;
};

// Without this GoogleTest would print the bytes of the struct, pointers included.
void PrintTo(const MailerCase& c, std::ostream* out) { *out << c.name; }

// The letters are spread evenly over the span: 240 in 16000 ms is one about every 67 ms, so they
// arrive while tracker and mailer are both at work. netmail is relative to the test directory.
struct StreamPlan {
  int count = 240;
  int spanMs = 16000;
  std::string netmail = "netmail";
  std::string outbound;  // absolute: binkd's domain
  std::string attachDir;
  std::function<Letter(int)> letter;
};

int writeStream(const TempDir& dir, const StreamPlan& plan) {
  auto start = Clock::now();
  int number = 1;
  for (int serial = 1; serial <= plan.count; ++serial) {
    Letter letter = plan.letter(serial);
    if (!plan.attachDir.empty()) {
      std::string file = plan.attachDir + "/" + attachName(serial);
      // The attached file is complete, under its final name, before its message appears, because
      // the tracker may handle a message as soon as it can see it.
      std::ofstream(file + ".new", std::ios::binary) << attachBody(serial);
      if (std::rename((file + ".new").c_str(), file.c_str()) != 0) return 1;
    }
    if (linkWhole(dir, plan.netmail, letterBytes(letter, serial), number) == 0) return 1;
    // The time is counted from the start and not from the last letter, so slow writes do not add
    // up: letter 120 of 240 is due at 8000 ms.
    std::this_thread::sleep_until(start + milliseconds(plan.spanMs * serial / plan.count));
  }
  return 0;
}

// What a run of the tracker did to the outbound, from the log it added.
bool didWork(const std::string& logPart) {
  // A message left behind for a busy node counts as work too, so the runs go on until it has been
  // packed.
  for (const char* mark : {"Packed to", "Attached", "left for the next run"})
    if (logPart.find(mark) != std::string::npos) return true;
  return false;
}

// Node B listens; node A's binkd keeps calling it while the stream is
// written and the tracker runs over and over on node A.
int streamBesideBinkd(const TempDir& dir, const std::string& binkd, const StreamPlan& plan) {
  std::string root = dir.file("binkd");
  pid_t server = startServer({binkd, "-s", root + "/b.cfg"}, root + "/b.out", root);
  // A connection that opens shows that node B is listening; it is closed again without a word.
  // Node A is started only after that, so its first call finds someone there.
  int probe = connectLoopback(kPort, 10);
  if (probe < 0) return 2;
  close(probe);
  pid_t caller = startServer({binkd, "-c", root + "/a.cfg"}, root + "/a.out", root);
  pid_t stream = fork();
  // The child is a copy of the whole test process. _exit ends it here, before it can go on with
  // the test or run exit handlers that belong to the parent.
  if (stream == 0) _exit(writeStream(dir, plan));

  auto started = Clock::now();
  int runs = 0, failedRuns = 0, streamStatus = -1;
  // Runs the tracker once and returns what that run added to the log. This relies on a log that
  // only grows, as substr throws if the old size lies beyond the end. The loop below repeats it
  // without a pause until the writer has ended.
  auto runOnce = [&] {
    size_t before = readFile(dir.file("kelvane.log")).size();
    failedRuns += runKelvane(dir, {"/Q"}).status != 0;
    ++runs;
    return readFile(dir.file("kelvane.log")).substr(before);
  };
  while (waitpid(stream, &streamStatus, WNOHANG) == 0) runOnce();
  note(dir, "stream_seconds",
       std::to_string(std::chrono::duration<double>(Clock::now() - started).count()));
  // Two runs in a row without work are needed, and any work starts the count again. The limit of
  // 12 seconds keeps a tracker that never comes to rest from holding up the test; "settled" then
  // says no.
  auto settle = Clock::now() + seconds(12);
  int idle = 0;
  while (idle < 2 && Clock::now() < settle) idle = didWork(runOnce()) ? 0 : idle + 1;
  note(dir, "settled", idle >= 2 ? "yes" : "no");
  // Waiting for binkd to empty the outbound makes sense only now, when the tracker adds nothing
  // more.
  bool drained = waitFor([&] { return !holdsMail(plan.outbound); }, 20000);
  note(dir, "drained", drained ? "yes" : "no");
  note(dir, "runs", std::to_string(runs));
  note(dir, "failed_runs", std::to_string(failedRuns));
  // The caller stops first, so it does not call a server that is already gone.
  stopServer(caller);
  stopServer(server);
  // A writer ended by a signal has no exit status to read, so both are asked for before the stream
  // counts as complete.
  return WIFEXITED(streamStatus) && WEXITSTATUS(streamStatus) == 0 ? 0 : 3;
}

// The recipe's script as docs/scripts.md shows it.
std::string recipeScript(const std::string& heading) {
  // Looks for the heading, the next fence and the end of the fence's line, then returns what lies
  // between, with the line break before the closing fence. If one of these is not found the result
  // is empty, and the test stops at its check for PACK.
  std::string docs = readFile(std::string(EXAMPLES_DIR) + "/../docs/scripts.md");
  size_t at = docs.find(heading + "\n");
  if (at == std::string::npos) return "";
  size_t open = docs.find("```", at);
  if (open == std::string::npos || (open = docs.find('\n', open)) == std::string::npos) return "";
  size_t close = docs.find("\n```", open);
  return close == std::string::npos ? "" : docs.substr(open + 1, close - open);
}

struct BesideMailer : OutboundNode, testing::WithParamInterface<MailerCase> {};
}  // namespace

TEST_P(BesideMailer, EveryMessageReachesTheCalledNodeOnce) {
  REQUIRE_PEER(binkd, "binkd");
  if (geteuid() != 0) GTEST_SKIP() << "binkd needs a private network namespace (root)";
  const MailerCase& c = GetParam();
  StreamPlan plan;
  std::string self, peer, filePrefix;
  // linkWhole stages its files here and does not create the directory itself.
  std::filesystem::create_directories(dir.file("staging"));
  if (c.layout == Layout::outboundNode) {
    self = "2:450/1", peer = "2:450/20";
    plan.outbound = dir.file("outbound");
    setFieldText(config.scanFiles, "netmail/*.msg");
    std::filesystem::create_directories(dir.file("netmail"));
    writeConfig(dir, config);
    dir.write("test.scr", c.script);
    writeScripts(dir, {"test.scr"});
  } else {
    // The sample node 2:5020/1999 routes to its listed neighbour 2:5020/200.
    self = "2:5020/1999", peer = "2:5020/200";
    plan.outbound = dir.file("outbound/out");
    std::filesystem::copy(EXAMPLES_DIR "/node", dir.path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    // The sample's own messages go, as the number packed is later compared with the number of
    // letters in the stream.
    for (const std::string& name : filesIn(dir.file("netmail")))
      if (name.ends_with(".msg")) std::filesystem::remove(dir.file("netmail/" + name));
    if (c.layout == Layout::recipe) {
      std::string script = recipeScript("### Route by destination");
      ASSERT_NE(script.find("PACK"), std::string::npos) << "no recipe script in docs/scripts.md";
      dir.write("route.scr", script);
    }
  }
  if (c.attach) {
    plan.attachDir = dir.file("attach");
    filePrefix = "att";
    std::filesystem::create_directories(plan.attachDir);
  }
  // Used twice, by the writer and by the count afterwards, so it must give the same letter for the
  // same serial. attachDir is captured by value; c refers to the test's parameter.
  plan.letter = [&c, attachDir = plan.attachDir](int serial) {
    Letter l = nodeLetter();
    if (c.layout != Layout::outboundNode) {
      l = {"2:5020/100", 5020, 100, "2:5020/200", 5020, 200, "Report"};
      // The recipe sends mail for outside net 5020 through the uplink 2:5020/200.
      if (c.layout == Layout::recipe && serial % 2 == 0)
        l.toAddress = "2:5030/1", l.toNet = 5030, l.toNode = 1;
    }
    // ATTACH takes the names of its files from the subject.
    if (!attachDir.empty()) l.subject = attachDir + "/" + attachName(serial);
    return l;
  };
  std::string root = dir.file("binkd");
  // The low rate on the calling side stretches the sessions, so that tracker runs fall inside
  // them, and the short delays make binkd call again soon. The listening side needs neither.
  writeBinkdConfig(root + "/a.cfg", root + "/a", plan.outbound, self, peer, kPort,
                   "call-delay 1\nrescan-delay 1\nlimit-rate 8k *\n");
  writeBinkdConfig(root + "/b.cfg", root + "/b", root + "/b/outbound", peer, self, kPort);

  auto started = Clock::now();
  // The body runs in a child process, so changes to variables are lost. Only the status and the
  // notes file come back, which is why the helpers return numbers instead of asserting.
  int status = inPrivateNetwork([&] { return streamBesideBinkd(dir, *binkd, plan); }, 110);
  double took = std::chrono::duration<double>(Clock::now() - started).count();
  if (status == kNoPrivateNetwork) GTEST_SKIP() << "no private network namespace could be had";
  ASSERT_EQ(status, 0) << dir.read("binkd/a/binkd.log") << dir.read("binkd/b/binkd.log");

  Tally tally;
  tally.inbound(root + "/b/in", filePrefix);
  // Starts at the top of the outbound tree, which for the sample node lies above plan.outbound, so
  // a packet put in the wrong place is found too.
  tally.outbound(dir.file("outbound"), dir.path());
  std::string log = dir.read("kelvane.log");
  int lost = 0, repeated = 0, whole = 0, queued = 0;
  std::vector<std::string> lostIds, repeatedIds;
  for (int serial = 1; serial <= plan.count; ++serial) {
    std::string msgid = msgidFor(plan.letter(serial), serial);
    // The sum of both must be 1 for each letter. 0 means lost, and a letter that arrived twice and
    // still waits once has 3 copies, which adds 2 to repeated.
    int arrived = tally.arrived[msgid], waiting = tally.queued[msgid];
    whole += arrived > 0;
    queued += arrived == 0 && waiting > 0;
    if (arrived + waiting == 0) ++lost, lostIds.push_back(msgid);
    if (arrived + waiting > 1) repeated += arrived + waiting - 1, repeatedIds.push_back(msgid);
  }
  size_t inNetmail = messagesIn(dir.file("netmail"));
  std::map<std::string, std::string> facts = notes(dir);
  std::cout << "[ beside binkd ] " << c.name << ": written " << plan.count << ", packed "
            << occurrences(log, "Packed to") << ", left busy "
            << occurrences(log, "left for the next run") << ", arrived whole " << whole
            << ", still queued " << queued << ", lost " << lost << ", repeated " << repeated
            << ", damaged packets " << tally.faults.size() << " (" << tally.damagedMessages
            << " messages), in netmail " << inNetmail << "; " << facts["runs"] << " runs ("
            << facts["failed_runs"] << " failed), stream over after " << facts["stream_seconds"]
            << " s, drained " << facts["drained"] << ", " << took << " s in all\n";

  EXPECT_EQ(lost, 0) << "lost, for example:" << firstFew(lostIds);
  EXPECT_EQ(repeated, 0) << "more than one copy of:" << firstFew(repeatedIds);
  EXPECT_TRUE(tally.faults.empty())
      << tally.faults.size() << " unsound packets:" << firstFew(tally.faults);
  // One log line for each letter: a higher number means that something was packed again, a lower
  // one that the tracker passed something over.
  EXPECT_EQ(occurrences(log, "Packed to"), static_cast<size_t>(plan.count));
  EXPECT_EQ(facts["settled"], "yes") << "the tracker still found work after the stream";
  // script may be null, and a string cannot be made from that. Only a script with DELETE can be
  // expected to leave netmail empty.
  if (std::string(c.script ? c.script : "").find("DELETE") != std::string::npos) {
    EXPECT_EQ(inNetmail, 0u) << "messages the tracker never handled";
  }
  if (c.attach) {
    int filesLost = 0, filesRepeated = 0;
    for (int serial = 1; serial <= plan.count; ++serial) {
      std::string stem = attachName(serial).substr(0, 8);
      // An attached file must have been sent or still be listed, once in total, just like the
      // messages.
      int copies = tally.filesArrived[stem] + tally.filesListed[stem];
      filesLost += copies == 0;
      filesRepeated += copies > 1 ? copies - 1 : 0;
    }
    std::cout << "[ beside binkd ] " << c.name << ": attached files lost " << filesLost
              << ", repeated " << filesRepeated << "\n";
    EXPECT_EQ(filesLost, 0);
    EXPECT_EQ(filesRepeated, 0);
    // Second copies under another extension begin with att as well, so their contents are compared
    // too. A file cut short or overwritten shows up here even if the counts are right.
    for (const std::string& name : filesIn(root + "/b/in"))
      if (name.rfind("att", 0) == 0) {
        int serial = std::stoi(name.substr(3, 5));
        EXPECT_EQ(dir.read("binkd/b/in/" + name), attachBody(serial)) << name;
      }
  }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BesideMailer,
    testing::Values(MailerCase{"Pack", Layout::outboundNode, "PACK\nDELETE\n", false},
                    MailerCase{"PackPkt", Layout::outboundNode, "PACKPKT\nDELETE\n", false},
                    MailerCase{"Attach", Layout::outboundNode, "ATTACH\nPACKPKT\nDELETE\n", true},
                    MailerCase{"SampleRoute", Layout::sampleNode, nullptr, false},
                    MailerCase{"RouteByDestination", Layout::recipe, nullptr, false}),
    [](const testing::TestParamInfo<MailerCase>& info) { return std::string(info.param.name); });

// --- one session in progress while the tracker packs ---------------------

namespace {
constexpr int kHeldMessages = 60;  // a packet binkd takes seconds to send
// Net 450 and node 20 in hex. The packet, flow file and flags of this node differ only in the
// extension added to it.
constexpr const char* kBase = "outbound/01c20014";

struct HeldCase {
  const char* name;
  const char* script;
  const char* sent;  // the file binkd is sending when the tracker comes
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

// A tracker run started in the background, and when it ended.
struct TrackerRun {
  pid_t pid = -1;
  // Set when the object is made, so the time includes starting the process.
  Clock::time_point started = Clock::now();
  bool ended = false;
  double seconds = 0;

  // Can be called at any time and as often as wanted: once the child has been collected, waitpid
  // is not called again. The end is noticed only at a call, so seconds is as exact as the polling
  // is frequent.
  bool poll() {
    if (!ended && waitpid(pid, nullptr, WNOHANG) == pid) {
      ended = true;
      seconds = std::chrono::duration<double>(Clock::now() - started).count();
    }
    return ended;
  }
};

// Until binkd says the session is done: its flags keep what binkd wrote
// into them, and the file it is sending keeps the length binkd opened.
// atSent is called when binkd has sent it.
void watchSession(const TempDir& dir, const std::string& sent, TrackerRun& tracker,
                  const std::function<void()>& atSent = nullptr) {
  std::string log = dir.file("binkd/a/binkd.log");
  // What the flags hold at this moment is the measure for the whole session, so the session must
  // be under way when this function is called.
  std::map<std::string, std::string> flags;
  for (const char* extension : {".bsy", ".csy"})
    flags[extension] = dir.read(std::string(kBase) + extension);
  note(dir, "binkd_bsy", flags[".bsy"]);
  note(dir, "binkd_csy", flags[".csy"]);
  std::error_code error;
  uintmax_t length = std::filesystem::file_size(dir.file(sent), error);
  bool sentSeen = false, flagFault = false, lengthFault = false;
  auto deadline = Clock::now() + seconds(40);
  // Ends when binkd logs the end of the session or after 40 seconds, whichever comes first. Each
  // pass also polls the tracker, so that its running time is taken while the session is watched.
  while (!contains(log, "done (") && Clock::now() < deadline) {
    tracker.poll();
    // The flag makes sure that atSent is called only once, on the first pass that finds the line.
    if (!sentSeen && contains(log, "sent: ")) {
      sentSeen = true;
      if (atSent) atSent();
    }
    for (const auto& [extension, bytes] : flags) {
      std::string path = dir.file(std::string(kBase) + extension);
      if (flagFault) break;
      // The flag is looked at first and the log after it. In the other order the session could end
      // between the two, and an ordinary removal would be noted as a fault.
      bool gone = !std::filesystem::exists(path);
      std::string now = gone ? "" : readFile(path);
      // binkd logs the end of the session before it removes its flags.
      if ((gone || now != bytes) && !contains(log, "done (")) {
        note(dir, "flag_fault",
             extension + (gone ? std::string(" removed during binkd's session")
                               : " now holds \"" + now + "\", binkd wrote \"" + bytes + "\""));
        flagFault = true;
      }
    }
    // The form with an error code is used because the file goes away once it has been sent, and an
    // exception would end the watch. After that moment a file of the same name may be a new one,
    // so its length is no longer compared.
    uintmax_t now = std::filesystem::file_size(dir.file(sent), error);
    if (!sentSeen && !error && now != length && !lengthFault) {
      note(dir, "packet_fault",
           sent + " grew from " + std::to_string(length) + " to " + std::to_string(now) +
               " bytes while binkd sent it");
      lengthFault = true;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  // Two separate facts: the session may have ended, yet not with OK.
  note(dir, "session_done", contains(log, "done (") ? "yes" : "no");
  note(dir, "session_ok", contains(log, "done (to 2:450/20@fidonet, OK") ? "yes" : "no");
}

pid_t startPoll(const TempDir& dir, const std::string& binkd) {
  // With -p binkd makes its poll and exits instead of staying on, so the caller can wait for the
  // process to end; -P names the node to call.
  std::string root = dir.file("binkd");
  return startServer({binkd, "-p", "-P", "2:450/20@fidonet", root + "/a.cfg"}, root + "/a.out",
                     root);
}

// After the session: what the tracker left for the next run is packed, and
// a second poll carries what is queued.
int finish(const TempDir& dir, const std::string& binkd, TrackerRun& tracker, pid_t poll,
           pid_t server) {
  // The tracker and the first poll must both be over before the second run, so that it finds the
  // node free. That run is made only if messages are still in netmail, and the second poll only if
  // something waits in the outbound. The numbers 5, 6 and 7 tell which wait ran out.
  if (!waitFor([&] { return tracker.poll(); }, 75000)) return 5;
  note(dir, "tracker_seconds", std::to_string(tracker.seconds));
  if (!waitExit(poll, 30000)) return 6;
  if (messagesIn(dir.file("netmail")) > 0) {
    note(dir, "second_run", "yes");
    runKelvane(dir, {"/Q"});
  }
  if (holdsMail(dir.file("outbound")) && !waitExit(startPoll(dir, binkd), 30000)) return 7;
  stopServer(server);
  return 0;
}

int packDuringSession(const TempDir& dir, const std::string& binkd, const HeldCase& c) {
  std::string root = dir.file("binkd");
  pid_t server = startServer({binkd, "-s", root + "/b.cfg"}, root + "/b.out", root);
  int probe = connectLoopback(kPort, 10);
  if (probe < 0) return 2;
  close(probe);
  pid_t poll = startPoll(dir, binkd);
  std::string log = root + "/a/binkd.log";
  // Once this line is in the log binkd has opened the packet, and what is added to it from then on
  // would not be sent. Only now may the extra message be written.
  if (!waitFor([&] { return contains(log, "sending "); }, 10000)) return 4;
  // SetUp used the numbers up to 60, so the extra message becomes 61, as does its serial.
  int number = kHeldMessages + 1;
  if (linkWhole(dir, "netmail", letterBytes(nodeLetter(), kHeldMessages + 1), number) == 0)
    return 3;
  TrackerRun tracker;
  tracker.pid = startServer({KELVANE_BIN, "/Q"}, dir.file("tracker.out"), dir.path());
  // If the packet was already sent by now, the run says nothing about a session in progress. The
  // test stops on this fact instead of passing by luck.
  note(dir, "tracker_came_in_session", contains(log, "sent: ") ? "no" : "yes");
  watchSession(dir, c.sent, tracker);
  return finish(dir, binkd, tracker, poll, server);
}

// The tracker has found the node free, and its creating of the node's .bsy
// is held back (strace) while binkd takes the node and starts sending.
int binkdTakesTheNodeFirst(const TempDir& dir, const std::string& binkd, const HeldCase& c,
                           const std::string& strace) {
  std::string root = dir.file("binkd");
  pid_t server = startServer({binkd, "-s", root + "/b.cfg"}, root + "/b.out", root);
  int probe = connectLoopback(kPort, 10);
  if (probe < 0) return 2;
  close(probe);
  int number = kHeldMessages + 1;
  if (linkWhole(dir, "netmail", letterBytes(nodeLetter(), kHeldMessages + 1), number) == 0)
    return 3;
  // Covers the different calls by which a flag file can come into being, so the delay does not
  // depend on which one the tracker uses.
  const std::string calls = "open,openat,creat,link,linkat,rename,renameat,renameat2";
  std::string traceLog = dir.file("strace.log");
  TrackerRun tracker;
  // strace acts only on calls that name the flag, given both as a full and as a relative path. The
  // first such call is held for 4000000 microseconds, that is 4 seconds, before it takes effect.
  tracker.pid = startServer({strace, "-f", "-o", traceLog, "-P", dir.file(kBase) + ".bsy", "-P",
                             std::string(kBase) + ".bsy", "-e", "trace=" + calls, "-e",
                             "inject=" + calls + ":delay_enter=4000000:when=1", KELVANE_BIN, "/Q"},
                            dir.file("tracker.out"), dir.path());
  // The wait also ends if the tracker finishes without touching the flag, so the trace is read
  // again to tell the two apart.
  waitFor([&] { return contains(traceLog, ".bsy") || tracker.poll(); }, 10000);
  bool held = contains(traceLog, ".bsy");
  note(dir, "tracker_took_flag", held ? "yes" : "no");
  pid_t poll = startPoll(dir, binkd);
  if (held) {
    // 3500 ms is less than the 4 seconds of the delay, so binkd has to start sending while the
    // tracker is still held. strace writes DELAYED once the held call has completed; if the word
    // is absent, binkd came first.
    bool taken = waitFor([&] { return contains(root + "/a/binkd.log", "sending "); }, 3500);
    note(dir, "binkd_took_node_first", taken && !contains(traceLog, "DELAYED") ? "yes" : "no");
    // By the time the packet is sent the tracker must have gone on, or it never met binkd's flag
    // during the session.
    watchSession(dir, c.sent, tracker, [&] {
      note(dir, "tracker_resumed_in_session", contains(traceLog, "DELAYED") ? "yes" : "no");
    });
  }
  return finish(dir, binkd, tracker, poll, server);
}

// A packet of kHeldMessages waits in the outbound before binkd calls.
struct MailerSession : OutboundNode, testing::WithParamInterface<HeldCase> {
  std::string root = dir.file("binkd");

  void SetUp() override {
    setFieldText(config.scanFiles, "netmail/*.msg");
    std::filesystem::create_directories(dir.file("netmail"));
    std::filesystem::create_directories(dir.file("staging"));
    for (int number = 1; number <= kHeldMessages; ++number) {
      // linkWhole moves its number on, so it gets a copy and the loop keeps its own count.
      int free = number;
      ASSERT_NE(linkWhole(dir, "netmail", letterBytes(nodeLetter(), number), free), 0);
    }
    // This run packs the waiting messages before any binkd is started, so the packet is complete
    // when the session begins. The next check makes sure that the script left it under the name to
    // be watched.
    ASSERT_EQ(run(GetParam().script).status, 0);
    ASSERT_TRUE(dir.exists(GetParam().sent));
    // Only the calling side is slowed down, to 2k, to leave time for a whole tracker run while the
    // packet is on its way.
    writeBinkdConfig(root + "/a.cfg", root + "/a", dir.file("outbound"), "2:450/1", "2:450/20",
                     kPort, "limit-rate 2k *\n");
    writeBinkdConfig(root + "/b.cfg", root + "/b", root + "/b/outbound", "2:450/20", "2:450/1",
                     kPort);
  }

  // Every message at B once, whole; nothing queued or left at A.
  void expectDelivered(const std::map<std::string, std::string>& facts) {
    Tally tally;
    tally.inbound(root + "/b/in", "");
    tally.outbound(dir.file("outbound"), dir.path());
    int whole = 0;
    std::vector<std::string> bad;
    for (int serial = 1; serial <= kHeldMessages + 1; ++serial) {
      std::string msgid = msgidFor(nodeLetter(), serial);
      // Counting both places finds a message that was sent and is still queued: that makes 2
      // copies.
      int copies = tally.arrived[msgid] + tally.queued[msgid];
      whole += tally.arrived[msgid] == 1;
      if (copies != 1) bad.push_back(msgid + ": " + std::to_string(copies) + " copies");
    }
    EXPECT_TRUE(bad.empty()) << bad.size()
                             << " messages not delivered exactly once:" << firstFew(bad);
    // To be called only after a status of 0. facts.at throws for an absent key, and finish notes
    // the tracker's time before it can return 0.
    std::cout << "[ beside binkd ] " << GetParam().name << ": written " << kHeldMessages + 1
              << ", arrived whole " << whole << ", missing or repeated " << bad.size()
              << ", damaged packets " << tally.faults.size() << "; the tracker ran "
              << facts.at("tracker_seconds") << " s"
              << (facts.count("second_run") ? ", then once more" : "") << "\n";
    for (const std::string& fault : tally.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(messagesIn(dir.file("netmail")), 0u);
    // watchSession notes these only when something went wrong, so an absent key means that no
    // fault was seen.
    for (const char* fault : {"flag_fault", "packet_fault"})
      if (facts.count(fault)) ADD_FAILURE() << facts.at(fault);
  }
};

using MailerRace = MailerSession;

std::string logs(const TempDir& dir) {
  return dir.read("binkd/a/binkd.log") + dir.read("binkd/b/binkd.log") + dir.read("strace.log") +
         dir.read("kelvane.log");
}

// Both suites use the same cases, since MailerRace is a second name for the same fixture. PACKPKT
// leaves a .pkt that a flow file has to list, while the two scripts with PACK leave a .out.
const auto heldCases = testing::Values(
    HeldCase{"Pack", "PACK\nDELETE\n", "outbound/01c20014.out"},
    HeldCase{"PackPkt", "PACKPKT\nDELETE\n", "outbound/01c20014.pkt"},
    HeldCase{"BusyFlagMode", "BUSYSYSTEMFLAGS\nPACK\nDELETE\n", "outbound/01c20014.out"});
auto heldName = [](const testing::TestParamInfo<HeldCase>& info) {
  return std::string(info.param.name);
};
}  // namespace

TEST_P(MailerSession, MessagePackedDuringASessionIsNotLost) {
  REQUIRE_PEER(binkd, "binkd");
  if (geteuid() != 0) GTEST_SKIP() << "binkd needs a private network namespace (root)";
  int status = inPrivateNetwork([&] { return packDuringSession(dir, *binkd, GetParam()); }, 150);
  if (status == kNoPrivateNetwork) GTEST_SKIP() << "no private network namespace could be had";
  ASSERT_EQ(status, 0) << logs(dir);
  std::map<std::string, std::string> facts = notes(dir);
  ASSERT_EQ(facts["tracker_came_in_session"], "yes") << "binkd sent the packet too fast";
  EXPECT_EQ(facts["session_ok"], "yes") << dir.read("binkd/a/binkd.log");
  expectDelivered(facts);
}

TEST_P(MailerRace, FlagTakenByBinkdFirstIsLeftAlone) {
  REQUIRE_PEER(binkd, "binkd");
  REQUIRE_PEER(strace, "strace");
  if (geteuid() != 0) GTEST_SKIP() << "binkd needs a private network namespace (root)";
  int status = inPrivateNetwork(
      [&] { return binkdTakesTheNodeFirst(dir, *binkd, GetParam(), *strace); }, 150);
  if (status == kNoPrivateNetwork) GTEST_SKIP() << "no private network namespace could be had";
  ASSERT_EQ(status, 0) << logs(dir);
  std::map<std::string, std::string> facts = notes(dir);
  // The three assertions follow the race in order: the tracker came to create the flag, binkd took
  // the node while that call was held, and the tracker went on before the packet was sent. Unless
  // all of them hold, the case has not been put to the test, and the delivery would prove nothing.
  ASSERT_EQ(facts["tracker_took_flag"], "yes")
      << "the tracker packed for the node without creating its .bsy\n"
      << dir.read("kelvane.log");
  ASSERT_EQ(facts["binkd_took_node_first"], "yes") << logs(dir);
  ASSERT_EQ(facts["tracker_resumed_in_session"], "yes") << "binkd sent the packet too fast";
  EXPECT_EQ(facts["session_ok"], "yes") << dir.read("binkd/a/binkd.log");
  expectDelivered(facts);
}

INSTANTIATE_TEST_SUITE_P(Scripts, MailerSession, heldCases, heldName);
INSTANTIATE_TEST_SUITE_P(Scripts, MailerRace, heldCases, heldName);
