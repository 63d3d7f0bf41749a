// keldump: shows the suite's and the node's files in readable form.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/dirscan.h"
#include "dump/printers.h"

namespace {
bool readWhole(const std::string& name, std::string& bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Shows one file; false when it cannot be read or its kind is unknown.
bool dumpFile(const std::string& name) {
  std::string bytes;
  if (!readWhole(name, bytes)) {
    std::printf("%s: can't read it\n", name.c_str());
    return false;
  }
  std::string base = splitPath(name).name;
  std::printf("== %s\n", name.c_str());
  if (base == "kelvane.cfg" || bytes.compare(0, 8, std::string("KELVANE\0", 8)) == 0)
    dumpMainConfig(bytes, stdout);
  else if (base == "kelvane.msk")
    dumpScriptList(bytes, stdout);
  else if (base == "kelvane.dmn")
    dumpDomainList(bytes, stdout);
  else if (base == "kelvane.aka")
    dumpAkaList(bytes, stdout);
  else if (endsWith(base, ".ndx"))
    dumpNodeIndex(bytes, stdout);
  else if (base.find(".msg") != std::string::npos)
    dumpStoredMessage(bytes, stdout);
  else {
    std::printf("%s: not a kind of file this tool knows\n", name.c_str());
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::puts("Usage: keldump <file> ...");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i)
    if (!dumpFile(argv[i])) status = 1;
  return status;
}
