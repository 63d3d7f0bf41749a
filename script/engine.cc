#include "script/engine.h"

#include <strings.h>

#include "common/busy.h"
#include "common/fields.h"
#include "common/regular_file.h"
#include "script/conditions.h"
#include "script/keywords.h"
#include "script/message_actions.h"
#include "script/outbound_actions.h"

namespace {
void trimLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.pop_back();
}

void applyPendingPrefixes(ScriptState& state) {
  if (state.pendingNot) state.result = !state.result;
  if (state.pendingAnd) state.result = state.previousResult && state.result;
  if (state.pendingOr) state.result = state.previousResult || state.result;
  if (state.pendingXor) state.result = state.previousResult != state.result;
  state.pendingNot = state.pendingAnd = state.pendingOr = state.pendingXor = false;
}

// Takes the prefix characters off the front of the line.
void takePrefixes(std::string& line, ScriptState& state) {
  size_t taken = 0;
  for (; taken < line.size(); ++taken) {
    switch (line[taken]) {
      case '-': state.pendingNot = true; continue;
      case '&': state.pendingAnd = true; continue;
      case '|': state.pendingOr = true; continue;
      case '^': state.pendingXor = true; continue;
    }
    break;
  }
  line.erase(0, taken);
}

enum class Flow { next, stop };

Flow jumpTo(RunContext& run, FILE* script, const std::string& label, const ScriptState& state) {
  if (findLabel(script, label, state.exactCase)) return Flow::next;
  writeLogf(run.log, LogMark::error, "Label %s no found", label.c_str());
  return Flow::stop;
}

Flow runControl(RunContext& run, FILE* script, ScriptState& state, int code,
                const std::string& argument) {
  switch (code) {
    case cmdOutlog:
      writeLog(run.log, LogMark::user, argument);
      break;
    case cmdLogStart:
      run.log.prefix = argument;
      break;
    case cmdLogEnd:
      run.log.suffix = argument;
      break;
    case cmdLogDrop:
      run.log.prefix.clear();
      run.log.suffix.clear();
      break;
    case cmdBreak:
      state.breakOnFalse = true;
      break;
    case cmdNoBreak:
      state.breakOnFalse = false;
      break;
    case cmdNoCase:
      state.exactCase = false;
      break;
    case cmdRealCase:
      state.exactCase = true;
      break;
    case cmdQuit:
      return Flow::stop;
    case cmdGoto:
      return jumpTo(run, script, argument, state);
    case cmdJe:
      if (state.result) return jumpTo(run, script, argument, state);
      break;
    case cmdJne:
      if (!state.result) return jumpTo(run, script, argument, state);
      break;
  }
  return Flow::next;
}
}  // namespace

bool readScriptLine(FILE* script, std::string& line) {
  char buffer[255];
  if (std::fgets(buffer, sizeof buffer, script) == nullptr) return false;
  line.assign(buffer);
  return true;
}

bool findLabel(FILE* script, const std::string& label, bool exactCase) {
  std::rewind(script);
  std::string line;
  while (readScriptLine(script, line)) {
    if (line.empty() || line[0] != ':') continue;
    trimLineEnd(line);
    std::string name = line.substr(1);
    if (exactCase ? name == label : strcasecmp(name.c_str(), label.c_str()) == 0) return true;
  }
  return false;
}

void runScript(RunContext& run, const std::string& scriptName) {
  ScriptState state;
  FILE* script = openRegularStream(scriptName, "rb");
  if (script == nullptr) {
    writeLogf(run.log, LogMark::error, "Can't open script %s", scriptName.c_str());
    exitRemovingBusy(5);
  }
  char buffer[8192];  // spares the stream its size query, once per message and script
  std::setvbuf(script, buffer, _IOFBF, sizeof buffer);
  std::string line, keyword;
  while (readScriptLine(script, line)) {
    if (run.config.afterDeleteMove != 0 && run.message.messageClosed) break;
    applyPendingPrefixes(state);
    if (!state.result && state.breakOnFalse) break;
    trimLineEnd(line);
    if (line.empty() || line[0] == ':' || line[0] == ';') continue;
    takePrefixes(line, state);

    size_t argumentStart = nextField(line, keyword, 0, ' ');
    writeLogf(run.log, LogMark::debug, "Parsing script command : '%s'", keyword.c_str());
    int code = lookupKeyword(scriptKeywordTable, keyword, cmdUnknown, false);
    std::string argument = line.substr(argumentStart);
    if (code == cmdUnknown) {
      writeLogf(run.log, LogMark::error, "Unknown command '%s' in script %s", keyword.c_str(),
                scriptName.c_str());
      break;
    }
    switch (commandKind(code)) {
      case CommandKind::control:
        if (runControl(run, script, state, code, argument) == Flow::stop) {
          std::fclose(script);
          return;
        }
        break;
      case CommandKind::condition:
        runCondition(run, state, code, argument);
        break;
      case CommandKind::messageAction:
        runMessageAction(run, state, code, argument);
        break;
      case CommandKind::outboundAction:
        runOutboundAction(run, state, code, argument);
        break;
    }
  }
  std::fclose(script);
}

void runScripts(RunContext& run) {
  for (const ScriptEntry& entry : run.scriptList) {
    runScript(run, fieldText(entry.scriptPath));
    if (run.config.afterDeleteMove == 2 && run.message.messageClosed) return;
  }
}
