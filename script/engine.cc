#include "script/engine.h"

#include "common/busy.h"
#include "common/exit_status.h"
#include "common/fields.h"
#include "message/analysis.h"
#include "message/dry_run.h"
#include "outbound/node_busy.h"
#include "script/conditions.h"
#include "script/keywords.h"
#include "script/message_actions.h"
#include "script/outbound_actions.h"
#include "script/script_lines.h"
#include "script/try_trace.h"

namespace {
// Negation comes first, so it turns the new result and not the combined one. With a previous
// result of true and a new one of false, "-&" first makes the new one true, then true and true
// gives true. The flags are cleared, so a second call changes nothing.
void applyPendingPrefixes(ScriptState& state) {
  if (state.pendingNot) state.result = !state.result;
  if (state.pendingAnd) state.result = state.previousResult && state.result;
  if (state.pendingOr) state.result = state.previousResult || state.result;
  if (state.pendingXor) state.result = state.previousResult != state.result;
  state.pendingNot = state.pendingAnd = state.pendingOr = state.pendingXor = false;
}

// Takes the prefix characters off the front of the line.
void takePrefixes(std::string_view& line, ScriptState& state) {
  size_t taken = 0;
  for (; taken < line.size(); ++taken) {
    // In the cases, continue moves on to the next character. Any other character falls out of the
    // switch to the break below it, which ends the loop. A repeated prefix sets its flag again, so
    // "--" negates once.
    switch (line[taken]) {
      case '-': state.pendingNot = true; continue;
      case '&': state.pendingAnd = true; continue;
      case '|': state.pendingOr = true; continue;
      case '^': state.pendingXor = true; continue;
    }
    break;
  }
  line.remove_prefix(taken);
}

enum class Flow { next, jumped, stop };

// A missing label ends the script, since running on from the jump would execute lines it meant to
// pass over.
Flow jumpTo(RunContext& run, ScriptLines& script, const std::string& label,
            const ScriptState& state) {
  if (findLabel(script, label, state.exactCase)) return Flow::jumped;
  writeLogf(run.log, LogMark::error, "Label %s no found", label.c_str());
  return Flow::stop;
}

Flow runControl(RunContext& run, ScriptLines& script, ScriptState& state, int code,
                const std::string& argument) {
  switch (code) {
    case cmdOutlog: writeLog(run.log, LogMark::user, argument); break;
    case cmdLogStart: run.log.prefix = argument; break;
    case cmdLogEnd: run.log.suffix = argument; break;
    case cmdLogDrop:
      run.log.prefix.clear();
      run.log.suffix.clear();
      break;
    case cmdBreak: state.breakOnFalse = true; break;
    case cmdNoBreak: state.breakOnFalse = false; break;
    case cmdNoCase: state.exactCase = false; break;
    case cmdRealCase: state.exactCase = true; break;
    case cmdQuit: return Flow::stop;
    case cmdGoto: return jumpTo(run, script, argument, state);
    case cmdJe:
      if (state.result) return jumpTo(run, script, argument, state);
      break;
    case cmdJne:
      if (!state.result) return jumpTo(run, script, argument, state);
      break;
  }
  return Flow::next;
}

// What a line that ran did, for the trace of a try.
std::string outcomeOf(const RunContext& run, const ScriptState& state, int code,
                      const std::string& argument, Flow flow, int lineNumber) {
  std::string outcome;
  switch (commandKind(code)) {
    case CommandKind::control:
      outcome =
          controlOutcome(code, argument, flow == Flow::jumped, flow == Flow::stop, lineNumber);
      break;
    case CommandKind::condition: outcome = conditionOutcome(run.message, state, code); break;
    case CommandKind::messageAction:
    case CommandKind::outboundAction: outcome = actionOutcome(code); break;
  }
  if (state.pendingNot || state.pendingAnd || state.pendingOr || state.pendingXor) {
    ScriptState combined = state;
    applyPendingPrefixes(combined);
    outcome += std::string(outcome.empty() ? "" : ", ") + "after the prefixes " +
               (combined.result ? "true" : "false");
  }
  return outcome;
}
}  // namespace

void runScript(RunContext& run, const std::string& scriptName) {
  ScriptState state;
  ScriptLines lines;
  if (!lines.load(scriptName)) {
    writeLogf(run.log, LogMark::error, "Can't open script %s", scriptName.c_str());
    // A try goes on to show the rest.
    if (DryRun* dryRun = run.log.dryRun) {
      dryRun->markFailed();
      traceScriptLine(run, scriptName, 0, "", "can't be opened: the tracker would end, status 5");
      return;
    }
    exitRemovingBusy(exitScript);
  }
  const bool tracing = run.log.dryRun != nullptr;
  // Views into the loaded script, and buffers kept from line to line.
  std::string_view line;
  std::string_view keyword;
  std::string argument, written;
  while (lines.next(line)) {
    if (run.config.afterDeleteMove != afterDeleteMoveNothing && run.message.messageClosed) {
      if (tracing)
        traceSkipped(run, scriptName, lines.number(), std::string(line), "the message is closed");
      break;
    }
    applyPendingPrefixes(state);
    if (!state.result && state.breakOnFalse) {
      if (tracing)
        traceSkipped(run, scriptName, lines.number(), std::string(line), "false in break mode");
      break;
    }
    trimLineEnd(line);
    if (line.empty() || line[0] == ':' || line[0] == ';') continue;
    if (tracing) written = line;
    int lineNumber = lines.number();
    takePrefixes(line, state);

    size_t argumentStart = nextField(line, keyword, 0, ' ');
    writeLogf(run.log, LogMark::debug, "Parsing script command : '%.*s'",
              static_cast<int>(keyword.size()), keyword.data());
    int code = scriptCommandCode(keyword);
    argument.assign(line.substr(argumentStart));
    if (code == cmdUnknown) {
      writeLogf(run.log, LogMark::error, "Unknown command '%.*s' in script %s",
                static_cast<int>(keyword.size()), keyword.data(), scriptName.c_str());
      if (tracing)
        traceScriptLine(run, scriptName, lineNumber, written, "unknown command, the script ends");
      break;
    }
    Flow flow = Flow::next;
    switch (commandKind(code)) {
      case CommandKind::control: flow = runControl(run, lines, state, code, argument); break;
      case CommandKind::condition: runCondition(run, state, code, argument); break;
      case CommandKind::messageAction: runMessageAction(run, state, code, argument); break;
      case CommandKind::outboundAction: runOutboundAction(run, state, code, argument); break;
    }
    if (tracing)
      traceScriptLine(run, scriptName, lineNumber, written,
                      outcomeOf(run, state, code, argument, flow, lines.number()));
    // Nothing after an action that could not have its node may act as if
    // it had been done.
    if (flow == Flow::stop || run.message.leftForNextRun) break;
  }
}

void runScripts(RunContext& run) {
  for (size_t i = 0; i < run.scriptList.size(); ++i) {
    runScript(run, fieldText(run.scriptList[i].scriptPath));
    if (run.message.leftForNextRun) return;
    if (run.config.afterDeleteMove == afterDeleteMoveStopAll && run.message.messageClosed) {
      if (run.log.dryRun != nullptr)
        for (++i; i < run.scriptList.size(); ++i)
          traceScriptLine(run, fieldText(run.scriptList[i].scriptPath), 0, "",
                          "not run, the message is closed");
      return;
    }
  }
}

void trackMessage(RunContext& run) {
  bool opened = analyseMessage(run);
  if (run.log.dryRun != nullptr) traceAnalysis(run, opened);
  if (!opened) return;
  runScripts(run);
  closeMessage(run);
  releaseNodesHeldLong(run);
}
