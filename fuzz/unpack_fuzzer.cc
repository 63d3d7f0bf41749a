// Input: a Type-2 packet, the only file of the inbound directory, unpacked
// into the netmail directory.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_run.h"
#include "fuzz/sandbox.h"
#include "outbound/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sandbox sandbox;
  sandbox.enter();
  RunContext run = fuzzRun();
  Sandbox::write("in/00000001.pkt", {reinterpret_cast<const char*>(data), size});
  mkdir("net", 0755);
  unpackPackets(run, "in", "net");
  sandbox.leave();
  return 0;
}
