#include "tests/e2e/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/fields.h"
#include "nodelist/node_index.h"
#include "tests/message_fixture.h"

RunResult runProgram(const std::string& binary, const TempDir& dir,
                     const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    // Exit 126 marks failed set-up and 127 a failed execv, so either reaches the test as a status.
    // _exit keeps the child from flushing stdio buffers copied from the test process.
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // While the parent holds a write end open, read would never report the end of output.
  close(out[1]);
  RunResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) result.console.append(buffer, got);
  close(out[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
  // otherwise block for good.
  waitpid(child, &status, 0);
  // A run killed by a signal has no exit code and counts as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunResult runKelvane(const TempDir& dir, const std::vector<std::string>& args) {
  return runProgram(KELVANE_BIN, dir, args);
}

void writeConfig(const TempDir& dir, const MainConfig& config) {
  ASSERT_TRUE(writeConfigFile(config, dir.file("kelvane.cfg").c_str()));
}

void writeDomains(const TempDir& dir, const std::vector<DomainEntry>& domains) {
  ASSERT_TRUE(writeListFile(dir.file("kelvane.dmn").c_str(), domains));
}

void writeScripts(const TempDir& dir, const std::vector<std::string>& paths) {
  std::vector<ScriptEntry> scripts(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) setFieldText(scripts[i].scriptPath, paths[i]);
  ASSERT_TRUE(writeListFile(dir.file("kelvane.msk").c_str(), scripts));
}

void writeNodeIndex(const TempDir& dir, const std::vector<FtnAddress>& addresses) {
  FILE* file = std::fopen(dir.file("kelvane.ndx").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  for (const FtnAddress& a : addresses)
    writeNodeIndexRecord(file, NodeIndexRecord{a.zone, a.net, a.node, a.point});
  std::fclose(file);
}

DomainEntry defaultDomain(const std::string& outbound) {
  DomainEntry domain{};
  setFieldText(domain.domainName, "@fidonet");
  setFieldText(domain.domainOutbound, outbound);
  domain.isDefault = 1;
  domain.hasMainZone = 1;
  domain.mainZone = 2;
  setFieldText(domain.zonesInDomain, "1,2,3,4,5,6");
  return domain;
}

void writeMinimalNode(const TempDir& dir) {
  MainConfig config = defaultMainConfig();
  setFieldText(config.mainAddress, "2:450/1");
  writeConfig(dir, config);
  writeDomains(dir, {defaultDomain(dir.file("outbound"))});
  writeScripts(dir, {});
  writeNodeIndex(dir, {{2, 450, 1, 0}});
}

std::string startLines() {
  return "Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker for FidoNet-technology nodes\n"
         "Loading KELVANE.NDX...\n"
         "Loading KELVANE.MSK...\n"
         "Loading KELVANE.DMN...\n";
}

std::string quietMessage() {
  MessageFixture message;
  message.from("Ann", 450, 1).to("Bob", 450, 1).subject("test");
  message.kludge("INTL 2:450/1 2:450/1").kludge("MSGID: 2:450/1 00000001").line("Hello");
  return message.bytes();
}

RunResult runKelvaneWithLimit(const TempDir& dir, const std::vector<std::string>& args,
                              int resource, size_t limit, bool writesFail) {
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execv, so the program itself sees the write fail.
    if (writesFail) std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are equal, so an unprivileged program cannot raise its own limit again.
    rlimit limited{limit, limit}, noCore{0, 0};
    if (setrlimit(resource, &limited) != 0) _exit(126);
    setrlimit(RLIMIT_CORE, &noCore);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    std::vector<char*> argv{const_cast<char*>(KELVANE_BIN)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(KELVANE_BIN, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
