// Running the built programs in a fresh directory and reading what they left.
#pragma once
#include <string>
#include <vector>

#include "config/lists.h"
#include "config/main_config.h"
#include "tests/log_lines.h"
#include "tests/temp_dir.h"

struct RunResult {
  int status = -1;
  std::string console;  // standard output
};

// Runs binary with args in dir, standard input empty.
RunResult runProgram(const std::string& binary, const TempDir& dir,
                     const std::vector<std::string>& args = {});
RunResult runKelvane(const TempDir& dir, const std::vector<std::string>& args = {});

// kelvane with one resource limit of setrlimit in force (no core dumps, no
// console). A write past a file-size limit kills the run (SIGXFSZ), the way
// a crash cuts it short, unless writesFail: then it fails with EFBIG.
RunResult runKelvaneWithLimit(const TempDir& dir, const std::vector<std::string>& args,
                              int resource, size_t limit, bool writesFail = true);

// A minimal node: default configuration, one default domain, one script
// list entry when scripts is given, and a nodelist index of the records.
void writeConfig(const TempDir& dir, const MainConfig& config);
void writeDomains(const TempDir& dir, const std::vector<DomainEntry>& domains);
void writeScripts(const TempDir& dir, const std::vector<std::string>& paths);
void writeNodeIndex(const TempDir& dir, const std::vector<FtnAddress>& addresses);
DomainEntry defaultDomain(const std::string& outbound);
void writeMinimalNode(const TempDir& dir);

// The banner and loading lines every full run starts with.
std::string startLines();

// A message between listed nodes of writeMinimalNode that logs nothing.
std::string quietMessage();
