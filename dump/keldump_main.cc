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
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A .pkt, a netmail packet's .?ut or bytes with the Type-2 word in place.
bool looksLikePacket(const std::string& base, const std::string& bytes) {
  if (endsWith(base, ".pkt")) return true;
  if (base.size() > 4 && endsWith(base, "ut") && base[base.size() - 4] == '.') return true;
  return bytes.size() >= 60 && bytes[18] == 2 && bytes[19] == 0;
}

// A JAM base by its path without extension or by any of its three files.
bool dumpJam(const std::string& name) {
  std::string basePath = name;
  for (const char* extension : {".jhr", ".jdx", ".jdt"})
    if (endsWith(name, extension)) basePath = name.substr(0, name.size() - 4);
  std::string headers, index, text;
  if (!readWhole(basePath + ".jhr", headers)) return false;
  bool haveIndex = readWhole(basePath + ".jdx", index);
  bool haveText = readWhole(basePath + ".jdt", text);
  std::printf("== %s\n", basePath.c_str());
  if (!haveIndex) std::printf("%s.jdx: can't read it\n", basePath.c_str());
  if (!haveText) std::printf("%s.jdt: can't read it\n", basePath.c_str());
  dumpJamBase(headers, index, text, stdout);
  return true;
}

// Shows one file; false when it cannot be read or its kind is unknown.
bool dumpFile(const std::string& name) {
  if (dumpJam(name)) return true;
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
  else if (looksLikePacket(base, bytes))
    dumpPacket(bytes, stdout);
  else if (base.find(".msg") != std::string::npos)
    dumpStoredMessage(bytes, stdout);
  else {
    std::printf("%s: not a kind of file this tool knows\n", name.c_str());
    return false;
  }
  return true;
}
}  // namespace

// keldump's exit statuses, as its manual page lists them.
enum DumpStatus : int { dumped = 0, notDumped = 1, usage = 2 };

int main(int argc, char** argv) {
  if (argc < 2) {
    std::puts("Usage: keldump <file> ...");
    return usage;
  }
  int status = dumped;
  for (int i = 1; i < argc; ++i)
    if (!dumpFile(argv[i])) status = notDumped;
  return status;
}
