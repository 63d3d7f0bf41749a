// Input: a script. The checker reads it, then it runs twice (the script
// list names it twice) over a fixed message, with templates and attached
// files beside it, first as a try (which must change no file), then for
// real; the input's length picks afterDeleteMove. Jumps are
// bounded by limitJumps, and system() runs nothing (sandbox.h).
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "fuzz/sandbox.h"
#include "message/dry_run.h"
#include "script/checker.h"
#include "script/engine.h"
#include "tests/message_fixture.h"

namespace {
// A script that could delete itself would end the run with status 5 when
// the list names it again; no action can name a file with a blank in it.
constexpr const char* kScriptName = "fuzz script.scr";

// The sandbox does not see files opened through the C++ library, so inputs
// that could name a file outside it that way are skipped: no "..", and a
// "/" only right after a letter or digit (as in 2:450/10, K/S or dir/file),
// so that no field can start with one.
bool namesOnlyLocalFiles(std::string_view script) {
  if (script.find("..") != std::string_view::npos) return false;
  for (size_t i = script.find('/'); i != std::string_view::npos; i = script.find('/', i + 1))
    if (i == 0 || !std::isalnum(static_cast<unsigned char>(script[i - 1]))) return false;
  return true;
}

std::string fixedMessage() {
  MessageFixture message;
  message.from("John Doe", 450, 10).to("SysOp", 450, 1).subject("a.zip b.txt");
  message.attribute(0x0111);
  message.kludge("INTL 2:450/1 2:450/10").kludge("FMPT 3").kludge("MSGID: 2:450/10.3 0badcafe");
  message.kludge("FLAGS DIR KFS NPD");
  message.line("Hello, SysOp.").line("M9F]E;&\\@=V]R;&0A\"FAE;&QO(')E861E<B$*");
  message.line("--- Editor").line(" * Origin: Somewhere (2:450/10.3)");
  message.kludge("Via 2:450/10 @20240101.120000 Tosser");
  return message.bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view script(reinterpret_cast<const char*>(data), size);
  if (!namesOnlyLocalFiles(script)) return -1;  // not added to the corpus
  static Sandbox sandbox;
  static const std::string message = fixedMessage();
  static const bool traceDropped = dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO) >= 0;
  (void)traceDropped;
  sandbox.enter();
  Sandbox::write("net/1.msg", message);
  Sandbox::write(kScriptName, script);
  Sandbox::write("reply.tpl", "Hello ~T,\r~F wrote to ~d from ~O: ~S\r~B~I\r~N, ~v ~Q~");
  Sandbox::write("fwd.tpl", "Forwarded by ~N\r");
  Sandbox::write("a.zip", "PK");
  Sandbox::write("b.txt", "text");
  Sandbox::write("moved/lastread", std::string("\x07\x00", 2));

  std::vector<ScriptFinding> findings;
  checkScriptFile(kScriptName, findings);

  RunContext run = fuzzRun();
  run.config.afterDeleteMove = static_cast<uint16_t>(size % 3);
  ScriptEntry entry{};
  setFieldText(entry.scriptPath, kScriptName);
  run.scriptList = {entry, entry};
  run.log.currentFile = "net/1.msg";

  // A try of the same run leaves the directory exactly as it was.
  RunContext tried = run;
  DryRun dryRun;
  dryRun.holdNotes();
  tried.log.dryRun = &dryRun;
  std::string before = Sandbox::tree();
  limitJumps(64);
  trackMessage(tried);
  if (Sandbox::tree() != before) std::abort();

  limitJumps(64);
  trackMessage(run);
  limitJumps(-1);
  sandbox.leave();
  return 0;
}
