/*
 * Works out the outcome of one script condition from the analysed message, the clock, the attached
 * files, the node index or a busy check, and stores it through state.setResult. Conditions on the
 * body text or message size come first because they need the kept text or the message file;
 * attribute and flag codes are then handled as ranges, and the rest go through one switch. Name
 * and subject tests and the body search obey state.exactCase. The body search and the size both
 * prefer the kept text and turn to the stream only without it.
 */
#include "script/conditions.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/dirscan.h"
#include "common/fields.h"
#include "common/stamps.h"
#include "message/analysis.h"
#include "outbound/bso.h"
#include "outbound/node_busy.h"
#include "outbound/sender_names.h"
#include "script/keywords.h"

namespace {
std::string upperCase(std::string text) {
  // Only ASCII letters change; other bytes compare as they are, whatever the locale.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool textEquals(const std::string& field, const std::string& text, bool exactCase) {
  return exactCase ? field == text : upperCase(field) == upperCase(text);
}

// An empty text occurs in every field, because find then returns 0.
bool textOccurs(const std::string& field, const std::string& text, bool exactCase) {
  return exactCase ? field.find(text) != std::string::npos
                   : upperCase(field).find(upperCase(text)) != std::string::npos;
}

enum class AddressMatch { fourD, threeD };

bool addressListed(const std::string& list, const FtnAddress& address, AddressMatch match) {
  std::string_view word;
  size_t pos = 0;
  while ((pos = nextField(list, word, pos, ' ')), !word.empty()) {
    FtnAddress candidate;
    parseAddress(word, candidate);
    // threeD leaves the point out: points 1 and 5 of one node both match it, while fourD tells
    // them apart.
    if (candidate.zone == address.zone && candidate.net == address.net &&
        candidate.node == address.node &&
        (match == AddressMatch::threeD || candidate.point == address.point))
      return true;
  }
  return false;
}

bool numberListed(const std::string& list, uint16_t value) {
  std::string_view word;
  size_t pos = 0;
  while ((pos = nextField(list, word, pos, ' ')), !word.empty())
    if (decimalValue(word) == value) return true;
  return false;
}

// Digits are read up to the first other character, so 100k gives 100 and a text without a number
// gives 0.
long longValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Everything after the header, control lines too, as the analysis kept it
// or else read from the file, searched across the boundaries of the pieces
// it is read in; a match never spans a NUL.
bool textInBody(AnalysedMessage& m, const std::string& text, bool exactCase) {
  std::string needle = exactCase ? text : upperCase(text);
  std::string window;
  // True once the needle is found in the bytes given so far.
  auto search = [&](const char* bytes, size_t got) {
    // An empty needle is found as soon as there is a byte to search; an empty body never gets
    // here.
    if (needle.empty()) return true;
    for (size_t start = 0; start < got;) {
      size_t end = std::find(bytes + start, bytes + got, '\0') - bytes;
      std::string piece(bytes + start, end - start);
      // The new bytes join the tail kept from before: for hello, a buffer ending in xxhel leaves
      // xhel, and lo at the start of the next makes xhello, which matches.
      window += exactCase ? piece : upperCase(piece);
      if (window.find(needle) != std::string::npos) return true;
      // A NUL closed this piece, so its tail must not join the bytes after the NUL.
      if (end < got) window.clear();
      // Keep only what a match could still start in.
      if (window.size() >= needle.size()) window.erase(0, window.size() - needle.size() + 1);
      start = end + 1;
    }
    return false;
  };
  if (const std::string* kept = keptMessageText(m))
    return !kept->empty() && search(kept->data(), kept->size());
  FILE* in = messageStream(m);
  if (in == nullptr) return false;
  // The stream may stand wherever an earlier condition left it, so it is positioned here, past the
  // header; messageSize seeks for the same reason.
  std::fseek(in, sizeof(StoredMessageHeader), SEEK_SET);
  char buffer[16384];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    if (search(buffer, got)) return true;
  return false;
}

// The message file's size: the kept text and its header, or else the file's.
long messageSize(AnalysedMessage& m) {
  if (const std::string* kept = keptMessageText(m))
    return static_cast<long>(sizeof(StoredMessageHeader) + kept->size());
  FILE* in = messageStream(m);
  if (in == nullptr) return 0;
  std::fseek(in, 0, SEEK_END);
  return std::ftell(in);
}

// The sender's words are masks: one that could climb out of its directory
// or be costly to compile is taken for a missing file, never compiled.
bool everyAttachExists(RunContext& run) {
  std::string subject = fieldText(run.message.header.subject);
  std::string outbound = fieldText(run.config.outbound);
  std::string word;
  size_t pos = 0;
  // A subject without words leaves this true. The loop does not stop at the first miss, so every
  // refused mask is logged.
  bool all = true;
  while ((pos = nextField(subject, word, pos, ' ')), !word.empty()) {
    if (climbsOut(word) || isCostlyMask(word)) {
      writeLogf(run.log, LogMark::warning, "Unsafe attach mask taken as missing: %s", word.c_str());
      all = false;
    } else if (!fileExists(attachDirectoryPath(word, outbound))) {
      all = false;
    }
  }
  return all;
}

bool clockAbove(int code, const std::string& argument) {
  TimeStamp now;
  getTimeStamp(now);
  int value = code == cmdHour ? now.hour : code == cmdMinute ? now.minute : now.second;
  // Strictly above: for hour 12, 12:59 gives false and 13:00 gives true.
  return value > std::atoi(argument.c_str());
}
}  // namespace

void runCondition(RunContext& run, ScriptState& state, int code, const std::string& argument) {
  AnalysedMessage& m = run.message;
  const StoredMessageHeader& h = m.header;

  if (code == cmdInBody || code == cmdMsgSize) {
    // With the message closed the error is logged and setResult is not called, so the stored
    // result is left alone.
    if (m.messageClosed) {
      writeLog(run.log, LogMark::error, "Message file does not exist");
      return;
    }
    if (code == cmdInBody) {
      state.setResult(textInBody(m, argument, state.exactCase));
    } else {
      // Strictly below, header included: a 500-byte message passes for 501 but not for 500.
      state.setResult(messageSize(m) < longValue(argument));
    }
    return;
  }
  if (code >= cmdAttributeFirst && code <= cmdAttributeLast) {
    // The codes run parallel to kAttributeNames, with the offset from the first code as index, so
    // both must keep the same order. The flag codes index flagSeen in the same way.
    state.setResult(h.attribute & kAttributeNames[code - cmdAttributeFirst].bit);
    return;
  }
  if (code >= cmdFlagFirst && code <= cmdFlagLast) {
    state.setResult(m.flagSeen[code - cmdFlagFirst]);
    return;
  }

  // Stays false for a code that the switch does not name.
  bool outcome = false;
  switch (code) {
    case cmdSubj: outcome = textEquals(fieldText(h.subject), argument, state.exactCase); break;
    case cmdToName: outcome = textEquals(fieldText(h.toUserName), argument, state.exactCase); break;
    case cmdFromName:
      outcome = textEquals(fieldText(h.fromUserName), argument, state.exactCase);
      break;
    case cmdInSubj: outcome = textOccurs(fieldText(h.subject), argument, state.exactCase); break;
    case cmdInToName:
      outcome = textOccurs(fieldText(h.toUserName), argument, state.exactCase);
      break;
    case cmdInFromName:
      outcome = textOccurs(fieldText(h.fromUserName), argument, state.exactCase);
      break;
    case cmdFromAdr: outcome = addressListed(argument, m.fromAddress, AddressMatch::fourD); break;
    case cmdFromAdr3D:
      outcome = addressListed(argument, m.fromAddress, AddressMatch::threeD);
      break;
    case cmdToAdr: outcome = addressListed(argument, m.toAddress, AddressMatch::fourD); break;
    case cmdToAdr3D: outcome = addressListed(argument, m.toAddress, AddressMatch::threeD); break;
    case cmdToZone: outcome = numberListed(argument, m.toAddress.zone); break;
    case cmdToNet: outcome = numberListed(argument, m.toAddress.net); break;
    case cmdToNode: outcome = numberListed(argument, m.toAddress.node); break;
    case cmdToPoint: outcome = numberListed(argument, m.toAddress.point); break;
    case cmdFromZone: outcome = numberListed(argument, m.fromAddress.zone); break;
    case cmdFromNet: outcome = numberListed(argument, m.fromAddress.net); break;
    case cmdFromNode: outcome = numberListed(argument, m.fromAddress.node); break;
    case cmdFromPoint: outcome = numberListed(argument, m.fromAddress.point); break;
    case cmdFromListed: outcome = run.nodeIndex.isListed(m.fromAddress); break;
    case cmdToListed: outcome = run.nodeIndex.isListed(m.toAddress); break;
    case cmdMsgid: outcome = !m.msgidText.empty(); break;
    case cmdIntl: outcome = !m.intlDest.empty(); break;
    case cmdLoop: outcome = m.isLoop; break;
    case cmdDupe: outcome = m.isDupe; break;
    case cmdVia: outcome = m.hasVia; break;
    case cmdEmpty: outcome = m.bodyEmpty; break;
    // With uueDepth 3, three lines give false and four give true.
    case cmdUue: outcome = m.uueLines > run.config.uueDepth; break;
    case cmdExistAttach: outcome = everyAttachExists(run); break;
    case cmdBusySystemCheck: {
      std::string word;
      // Only the first word counts; the address and the domain come from that same word.
      nextField(argument, word, 0, ' ');
      FtnAddress address;
      parseAddress(word, address);
      outcome = isNodeBusy(run, address, addressDomain(word));
      break;
    }
    case cmdHour:
    case cmdMinute:
    case cmdSecond: outcome = clockAbove(code, argument); break;
  }
  state.setResult(outcome);
}
