/*
 * Prints the trace of a dry run and words the outcomes shown in it. traceAnalysis reports what was
 * found in a message, traceScriptLine reports one script line, and both then print the notes the
 * dry run has collected. The outcome functions only build strings, which are empty where a command
 * has nothing to add. The printing functions use run.log.dryRun without a test, so they may be
 * called only while a dry run is set.
 */
#include "script/try_trace.h"

#include <cstdio>

#include "common/fields.h"
#include "message/dry_run.h"
#include "script/keywords.h"

namespace {
constexpr size_t kWidth = 80;
constexpr int kNoteIndent = 4;

// Names where each part of an address came from. Without INTL the sender's zone depends on MSGID
// and the recipient's follows the sender's. The point is added in either case: no INTL, but MSGID
// and FMPT, gives "zone from MSGID, net/node from header, point from FMPT".
std::string addressSources(const AnalysedMessage& m, bool from) {
  std::string sources;
  if (!(from ? m.intlOrig : m.intlDest).empty()) {
    sources = "INTL";
  } else if (from) {
    sources = m.msgidText.empty() ? "zone 0 without MSGID" : "zone from MSGID";
    sources += ", net/node from header";
  } else {
    sources = "zone as from, net/node from header";
  }
  if (!(from ? m.fmptText : m.toptText).empty())
    sources += from ? ", point from FMPT" : ", point from TOPT";
  return sources;
}

// One line, or two when that would pass the width: the tail indented below.
void printLine(const std::string& head, const std::string& tail) {
  // The width is measured on the printable text, with one column for the space between. Parts of
  // 50 and 29 characters make 80 and share a line; 50 and 30 make 81 and are split.
  std::string shownHead = printableText(head), shownTail = printableText(tail);
  if (shownHead.size() + 1 + shownTail.size() > kWidth)
    std::printf("%s\n%*s%s\n", shownHead.c_str(), kNoteIndent, "", shownTail.c_str());
  else
    std::printf("%s %s\n", shownHead.c_str(), shownTail.c_str());
}

void printAddress(const RunContext& run, bool from) {
  const AnalysedMessage& m = run.message;
  printLine(
      std::string(from ? "  from " : "  to ") +
          fieldText(from ? m.header.fromUserName : m.header.toUserName) + " at " +
          (from ? m.fromText : m.toText),
      "(" + addressSources(m, from) + "), " +
          (run.nodeIndex.isListed(from ? m.fromAddress : m.toAddress) ? "listed" : "not listed"));
}

// Names come in table order, not bit order. Bits the table doesn't list are left out, so "none"
// can also stand for an attribute with only such bits.
std::string attributeNames(uint16_t attribute) {
  std::string names;
  for (const AttributeName& name : kAttributeNames)
    if (attribute & name.bit) names += std::string(names.empty() ? "" : " ") + name.name;
  return names.empty() ? "none" : names;
}

// The FLAGS words seen, named as the conditions that test them.
std::string flagWords(const AnalysedMessage& m) {
  std::string words;
  // The table ends at the entry with code 0. The range test must come before the lookup, because
  // flagSeen is indexed from cmdFlagFirst.
  for (const KeywordEntry* entry = scriptKeywordTable; entry->code != 0; ++entry)
    if (entry->code >= cmdFlagFirst && entry->code <= cmdFlagLast &&
        m.flagSeen[entry->code - cmdFlagFirst])
      words.append(words.empty() ? "" : " ").append(entry->text);
  return words.empty() ? "none" : words;
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }
}  // namespace

void traceAnalysis(RunContext& run, bool opened) {
  std::printf("\n%s\n", printableText(run.log.currentFile).c_str());
  // An unopened message returns here, before any analysed field is printed, and marks the dry run
  // as failed.
  if (!opened) {
    run.log.dryRun->markFailed();
    std::printf("  can't be opened\n");
    run.log.dryRun->printNotes(2);
    return;
  }
  const AnalysedMessage& m = run.message;
  printAddress(run, true);
  printAddress(run, false);
  printLine("  subject \"" + fieldText(m.header.subject) + "\",",
            "attributes " + attributeNames(m.header.attribute));
  printLine("  FLAGS " + flagWords(m) + ",",
            "MSGID " + (m.msgidText.empty() ? std::string("none") : m.msgidText) + ", Via " +
                yesNo(m.hasVia));
  // UUE says yes only above the configured depth: with a depth of 10, ten lines give no and eleven
  // give yes. The count is printed either way.
  std::printf("  dupe %s, loop %s, UUE %s (%u lines), empty %s\n", yesNo(m.isDupe), yesNo(m.isLoop),
              yesNo(m.uueLines > run.config.uueDepth), static_cast<unsigned>(m.uueLines),
              yesNo(m.bodyEmpty));
  run.log.dryRun->printNotes(2);
}

void traceScriptLine(RunContext& run, const std::string& script, int line, const std::string& text,
                     const std::string& outcome) {
  std::string shown = printableText(script) + ":";
  if (line > 0) shown += std::to_string(line) + ": " + printableText(text);
  if (!outcome.empty()) {
    if (line > 0 && shown.size() + 4 + outcome.size() > kWidth)
      shown += "\n" + std::string(kNoteIndent, ' ') + "-> " + printableText(outcome);
    else
      shown += (line > 0 ? " -> " : " ") + printableText(outcome);
  }
  std::printf("%s\n", shown.c_str());
  run.log.dryRun->printNotes(kNoteIndent);
}

// The text is taken by value so that its line end can be cut off here; left on, it would come
// between the text and the arrow.
void traceSkipped(RunContext& run, const std::string& script, int line, std::string text,
                  const std::string& reason) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  traceScriptLine(run, script, line, text, "skipped, " + reason + ": the script ends");
}

std::string controlOutcome(int code, const std::string& label, bool jumped, bool stopped,
                           int labelLine) {
  switch (code) {
    case cmdLogStart: return "prefix for the next log line";
    case cmdLogEnd: return "suffix for the next log line";
    case cmdLogDrop: return "log prefix and suffix dropped";
    case cmdBreak: return "break mode on";
    case cmdNoBreak: return "break mode off";
    case cmdNoCase: return "case ignored";
    case cmdRealCase: return "case respected";
    case cmdQuit: return "the script ends";
    case cmdGoto:
    case cmdJe:
    case cmdJne:
      // jumped is tested first, and labelLine is used only then. With neither flag set, the
      // condition of the jump didn't hold and the script goes on.
      if (jumped) return "jumps to :" + label + " (line " + std::to_string(labelLine) + ")";
      return stopped ? "label not found, the script ends" : "no jump";
    default: return "";
  }
}

// Call this after the condition has run, as it reports the result held in the state. The two
// conditions named here leave that result alone when the message is closed, which the text points
// out.
std::string conditionOutcome(const AnalysedMessage& message, const ScriptState& state, int code) {
  std::string result = state.result ? "true" : "false";
  if ((code == cmdInBody || code == cmdMsgSize) && message.messageClosed)
    return "no answer, the result stays " + result;
  return result;
}

std::string actionOutcome(int code) {
  switch (code) {
    case cmdBusySystemFlags: return "busy-flag mode on";
    case cmdNoBusySystemFlags: return "busy-flag mode off";
    default: return "";
  }
}
