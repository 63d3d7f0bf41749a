// Input: a first byte that picks the kind of file, then the file's bytes,
// shown by keldump's printers. A JAM base takes its three files from the
// bytes cut in three at the next two bytes' positions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dump/printers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  char* shown = nullptr;
  size_t shownSize = 0;
  FILE* out = open_memstream(&shown, &shownSize);
  switch (data[0] % 8) {
    case 0: dumpStoredMessage(bytes, out); break;
    case 1: dumpNodeIndex(bytes, out); break;
    case 2: dumpMainConfig(bytes, out); break;
    case 3: dumpScriptList(bytes, out); break;
    case 4: dumpDomainList(bytes, out); break;
    case 5: dumpAkaList(bytes, out); break;
    case 6: dumpPacket(bytes, out); break;
    case 7: {
      size_t cut1 = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]) * 16;
      size_t cut2 = bytes.size() < 2 ? 0 : static_cast<uint8_t>(bytes[1]);
      std::string rest = bytes.substr(std::min<size_t>(2, bytes.size()));
      cut1 = std::min(cut1 + 1024, rest.size());
      cut2 = std::min(cut1 + cut2, rest.size());
      dumpJamBase(rest.substr(0, cut1), rest.substr(cut1, cut2 - cut1), rest.substr(cut2), out);
      break;
    }
  }
  std::fclose(out);
  std::free(shown);
  return 0;
}
