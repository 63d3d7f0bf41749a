// Input: the bytes of a stored message. It is analysed twice with no
// scripts, so the second pass meets its own MSGID in the duplicate base.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_run.h"
#include "fuzz/sandbox.h"
#include "message/analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sandbox sandbox;
  sandbox.enter();
  RunContext run = fuzzRun();
  Sandbox::write("net/1.msg", {reinterpret_cast<const char*>(data), size});
  run.log.currentFile = "net/1.msg";
  for (int pass = 0; pass < 2; ++pass) {
    if (analyseMessage(run)) closeMessage(run);
  }
  sandbox.leave();
  return 0;
}
