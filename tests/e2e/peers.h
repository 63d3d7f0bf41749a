// FidoNet programs from Debian's packages (not this suite) as peers of the
// interop tests: where they live, reading what they leave behind, and
// running servers in a private network namespace (root only).
#pragma once
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outbound/jam.h"
#include "tests/temp_dir.h"

// The peer's binary in /usr/bin or /usr/sbin, or nothing.
inline std::optional<std::string> peerBinary(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/"}) {
    std::string path = dir + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

#define REQUIRE_PEER(variable, name)                                 \
  std::optional<std::string> variable = peerBinary(name);            \
  if (!variable)                                                     \
  GTEST_SKIP() << name << " is not installed (apt-get install " name \
               << "); skipping this interop test"

// crashmail's settings for tossing what root/in holds: netmail into
// root/netmail, LOCAL.ECHO into the JAM base root/jam/local, the rest into
// root/bad. Makes the directories.
inline void writeCrashmailPrefs(const std::string& root) {
  for (const char* sub : {"in", "out", "tmp", "netmail", "bad", "jam", "written"})
    std::filesystem::create_directories(root + "/" + sub);
  std::ofstream(root + "/crashmail.prefs")
      << "SYSOP \"Peer Sysop\"\n"
      << "LOGFILE \"" << root << "/crashmail.log\"\n"
      << "LOGLEVEL 6\n"
      << "DUPEFILE \"" << root << "/dupes\" 200\n"
      << "DUPEMODE IGNORE\nLOOPMODE IGNORE\n"
      << "INBOUND \"" << root << "/in\"\n"
      << "OUTBOUND \"" << root << "/out\"\n"
      << "TEMPDIR \"" << root << "/tmp\"\n"
      << "CREATEPKTDIR \"" << root << "/tmp\"\n"
      << "PACKETDIR \"" << root << "/out\"\n"
      << "STATSFILE \"" << root << "/crashmail.stats\"\n"
      << "NOROUTE\nIMPORTEMPTYNETMAIL\nNODIRECTATTACH\n"
      << "AKA 2:450/20\n"
      << "NETMAIL \"NETMAIL\" 2:450/20 MSG \"" << root << "/netmail\"\n"
      << "AREA \"BAD\" 2:450/20 MSG \"" << root << "/bad\"\n"
      << "AREA \"LOCAL.ECHO\" 2:450/20 JAM \"" << root << "/jam/local\"\n";
}

// One message of a JAM base as its subfields and text show it.
struct JamArticle {
  std::string fromName, toName, subject, msgid, text;
  uint32_t messageNumber = 0;
};

inline std::vector<JamArticle> readJamBase(const TempDir& dir, const std::string& base) {
  std::string jhr = dir.read(base + ".jhr"), jdt = dir.read(base + ".jdt");
  std::vector<JamArticle> articles;
  size_t pos = sizeof(JamBaseHeader);
  while (pos + sizeof(JamMessageHeader) <= jhr.size()) {
    JamMessageHeader header;
    std::memcpy(&header, jhr.data() + pos, sizeof header);
    if (std::memcmp(header.signature, "JAM", 4) != 0) break;
    JamArticle article;
    article.messageNumber = header.messageNumber;
    size_t sub = pos + sizeof header, end = sub + header.subfieldLen;
    while (sub + sizeof(JamSubfieldHeader) <= end && end <= jhr.size()) {
      JamSubfieldHeader field;
      std::memcpy(&field, jhr.data() + sub, sizeof field);
      std::string data = jhr.substr(sub + sizeof field, field.datLen);
      if (field.loId == 2) article.fromName = data;
      if (field.loId == 3) article.toName = data;
      if (field.loId == 4) article.msgid = data;
      if (field.loId == 6) article.subject = data;
      sub += sizeof field + field.datLen;
    }
    article.text = jdt.substr(std::min<size_t>(header.txtOffset, jdt.size()), header.txtLen);
    articles.push_back(article);
    pos = end;
  }
  return articles;
}

// binkd's configuration for the node self of root's files, with its
// outbound and the other node at 127.0.0.1:port; extra lines go before the
// node line. Makes the directories.
inline void writeBinkdConfig(const std::string& file, const std::string& root,
                             const std::string& outbound, const std::string& self,
                             const std::string& other, int port, const std::string& extra = "") {
  std::filesystem::create_directories(root + "/in");
  std::filesystem::create_directories(root + "/tmp");
  std::filesystem::create_directories(outbound);
  std::ofstream(file) << "domain fidonet " << outbound << " 2\n"
                      << "address " << self << "@fidonet\n"
                      << "sysname \"Node " << self << "\"\n"
                      << "sysop \"Peer Sysop\"\n"
                      << "location \"Loopback\"\n"
                      << "nodeinfo 115200,TCP,BINKP\n"
                      << "log " << root << "/binkd.log\n"
                      << "loglevel 6\n"
                      << "inbound " << root << "/in\n"
                      << "inbound-nonsecure " << root << "/in\n"
                      << "temp-inbound " << root << "/tmp\n"
                      << "listen 127.0.0.1:" << port << "\n"
                      << "iport " << port << "\n"
                      << "oport " << port << "\n"
                      << extra << "node " << other << "@fidonet 127.0.0.1:" << port << " -\n";
}

// Exit status of inPrivateNetwork's child when no namespace could be had.
inline constexpr int kNoPrivateNetwork = 77;

inline bool bringLoopbackUp() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// Runs body in a child process that has a network namespace of its own with
// only the loopback up, so servers bound to every interface reach nothing
// else. The child and all it started are killed after timeoutSeconds.
// Returns body's result, kNoPrivateNetwork, or -1 on a timeout or crash.
inline int inPrivateNetwork(const std::function<int()>& body, int timeoutSeconds) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    if (unshare(CLONE_NEWNET) != 0 || !bringLoopbackUp()) _exit(kNoPrivateNetwork);
    _exit(body());
  }
  setpgid(child, child);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-child, SIGKILL);  // whatever the body left running
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a server with its output going to the log file; returns its pid.
inline pid_t startServer(const std::vector<std::string>& argv, const std::string& logFile,
                         const std::string& workDir = ".") {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(workDir.c_str()) != 0) _exit(126);
    FILE* log = std::freopen(logFile.c_str(), "a", stdout);
    if (log) dup2(fileno(stdout), 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

inline void stopServer(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A connection to 127.0.0.1:port, tried until the server listens or the
// seconds are over; -1 when it never does. Reads time out after 5 s.
inline int connectLoopback(int port, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      timeval timeout{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      return fd;
    }
    close(fd);
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
