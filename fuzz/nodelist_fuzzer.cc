// Input: a nodelist, compiled as such, then read as the compiler's control
// file, whose lines may name files in the sandbox (this nodelist among
// them). Index records and console lines go to /dev/null.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/sandbox.h"
#include "nodelist/kelnlc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sandbox sandbox;
  static FILE* sink = std::fopen("/dev/null", "wb");
  sandbox.enter();
  Sandbox::write("nodelist.001", {reinterpret_cast<const char*>(data), size});
  NodelistCompiler compiler;
  compiler.index = sink;
  compiler.console = sink;
  compileNodelist(compiler, "nodelist.001");
  FILE* control = std::fopen("nodelist.001", "rb");
  processControlFile(compiler, control);
  std::fclose(control);
  sandbox.leave();
  return 0;
}
