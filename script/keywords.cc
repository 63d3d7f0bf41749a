#include "script/keywords.h"

#include <algorithm>
#include <array>
#include <cstdint>

const KeywordEntry scriptKeywordTable[] = {
    {"OUTLOG", cmdOutlog},
    {"LOGSTART", cmdLogStart},
    {"LOGEND", cmdLogEnd},
    {"LOGDROP", cmdLogDrop},
    {"BREAK", cmdBreak},
    {"NOBREAK", cmdNoBreak},
    {"UPCASE", cmdNoCase},
    {"NOCASE", cmdNoCase},
    {"REALCASE", cmdRealCase},
    {"QUIT", cmdQuit},
    {"GOTO", cmdGoto},
    {"JMP", cmdGoto},
    {"JE", cmdJe},
    {"JNE", cmdJne},
    {"SUBJ", cmdSubj},
    {"INSUBJ", cmdInSubj},
    {"TONAME", cmdToName},
    {"FROMNAME", cmdFromName},
    {"FROMADR", cmdFromAdr},
    {"FROMADR3D", cmdFromAdr3D},
    {"TOADR", cmdToAdr},
    {"TOADR3D", cmdToAdr3D},
    {"TOZONE", cmdToZone},
    {"TONET", cmdToNet},
    {"TONODE", cmdToNode},
    {"TOPOINT", cmdToPoint},
    {"FROMZONE", cmdFromZone},
    {"FROMNET", cmdFromNet},
    {"FROMNODE", cmdFromNode},
    {"FROMPOINT", cmdFromPoint},
    {"LOOP", cmdLoop},
    {"DUPE", cmdDupe},
    {"INTL", cmdIntl},
    {"MSGID", cmdMsgid},
    {"TOLISTED", cmdToListed},
    {"FROMLISTED", cmdFromListed},
    {"EMPTY", cmdEmpty},
    {"INBODY", cmdInBody},
    {"MSGSIZE", cmdMsgSize},
    {"UUE", cmdUue},
    {"PVT", 39},
    {"CRA", 40},
    {"RCV", 41},
    {"SNT", 42},
    {"ATT", 43},
    {"TRS", 44},
    {"ORP", 45},
    {"K/S", 46},
    {"LOC", 47},
    {"HLD", 48},
    {"FRQ", 49},
    {"RRQ", 50},
    {"RRC", 51},
    {"ARQ", 52},
    {"URQ", 53},
    {"ZON", 54},
    {"DIR", 55},
    {"LOK", 56},
    {"KFS", 57},
    {"CFM", 58},
    {"XMA", 59},
    {"IMM", 60},
    {"TFS", 61},
    {"A/S", 62},
    {"HUB", 63},
    {"MOVE", cmdMove},
    {"COPY", cmdCopy},
    {"SEMAPHORE", cmdSemaphore},
    {"DELETE", cmdDelete},
    {"DELETEATTACH", cmdDeleteAttach},
    {"WRITETOJAMECHO", cmdWriteToJamEcho},
    {"APPENDTOFILE", cmdAppendToFile},
    {"BOUNCE", cmdBounce},
    {"FORWARD", cmdForward},
    {"MAKEMSG", cmdMakeMsg},
    {"SETPVT", 74},
    {"CLEARPVT", 75},
    {"SETCRA", 76},
    {"CLEARCRA", 77},
    {"SETRCV", 78},
    {"CLEARRCV", 79},
    {"SETSNT", 80},
    {"CLEARSNT", 81},
    {"SETATT", 82},
    {"CLEARATT", 83},
    {"SETTRS", 84},
    {"CLEARTRS", 85},
    {"SETORP", 86},
    {"CLEARORP", 87},
    {"SETK/S", 88},
    {"CLEARK/S", 89},
    {"SETLOC", 90},
    {"CLEARLOC", 91},
    {"SETHLD", 92},
    {"CLEARHLD", 93},
    {"SETFRQ", 94},
    {"CLEARFRQ", 95},
    {"SETRRQ", 96},
    {"CLEARRRQ", 97},
    {"SETRRC", 98},
    {"CLEARRRC", 99},
    {"SETARQ", 100},
    {"CLEARARQ", 101},
    {"SETURQ", 102},
    {"CLEARURQ", 103},
    {"BUSYSYSTEMCHECK", cmdBusySystemCheck},
    {"BUSYSYSTEMSET", cmdBusySystemSet},
    {"BUSYSYSTEMUNSET", cmdBusySystemUnset},
    {"BUSYSYSTEMFLAGS", cmdBusySystemFlags},
    {"NOBUSYSYSTEMFLAGS", cmdNoBusySystemFlags},
    {"PACK", cmdPack},
    {"PACKPKT", cmdPackPkt},
    {"ATTACH", cmdAttach},
    {"FREQ", cmdFreq},
    {"SETSUBJ", cmdSetSubj},
    {"SETFROMNAME", cmdSetFromName},
    {"SETTONAME", cmdSetToName},
    {"MAKEPKT", cmdMakePkt},
    {"VIA", cmdVia},
    {"INFROMNAME", cmdInFromName},
    {"INTONAME", cmdInToName},
    {"EXEC", cmdExec},
    {"WRITETOFILE", cmdWriteToFile},
    {"EXISTATTACH", cmdExistAttach},
    {"SECOND", cmdSecond},
    {"MINUTE", cmdMinute},
    {"HOUR", cmdHour},
    {"STRIPPATH", cmdStripPath},
    {"", 0},
};

namespace {
size_t hashOf(std::string_view word) {
  // The cast keeps bytes above 127 from being sign-extended, and unsigned arithmetic wraps by
  // definition, so a word hashes alike on every platform.
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : word) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// The table's words are upper case, so a word upper-cased is looked up as
// it stands; open addressing over a table four times the words' number.
struct CommandIndex {
  // Must stay above the number of words: both probing loops stop only at a match or an empty slot,
  // and would run forever on a full table.
  static constexpr size_t kSlots = 512;
  std::array<const KeywordEntry*, kSlots> slots{};
  // Length of the longest word indexed, now 17 for NOBUSYSYSTEMFLAGS; a longer word is turned away
  // before it is hashed.
  size_t longest = 0;

  CommandIndex() {
    for (const KeywordEntry* entry = scriptKeywordTable; entry->code != 0; ++entry) {
      size_t slot = hashOf(entry->text) % kSlots;
      while (slots[slot] != nullptr && slots[slot]->text != entry->text) slot = (slot + 1) % kSlots;
      if (slots[slot] == nullptr) slots[slot] = entry;  // the first of equal words wins
      longest = std::max(longest, entry->text.size());
    }
  }
};
}  // namespace

int scriptCommandCode(std::string_view word) {
  // Built by the first call; the language guarantees a single initialisation even with several
  // threads.
  static const CommandIndex index;
  char upper[32];
  // This test also keeps the copy below within upper, so it has to come first.
  if (word.size() > index.longest || word.size() > sizeof upper) return cmdUnknown;
  for (size_t i = 0; i < word.size(); ++i)
    upper[i] = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
  std::string_view key(upper, word.size());
  // The probe follows the same path as the insertion, 511 being followed by 0, and an empty slot
  // proves the word absent. An empty word ends as cmdUnknown too, since the table's closing entry
  // is never indexed.
  for (size_t slot = hashOf(key) % CommandIndex::kSlots; index.slots[slot] != nullptr;
       slot = (slot + 1) % CommandIndex::kSlots)
    if (index.slots[slot]->text == key) return index.slots[slot]->code;
  return cmdUnknown;
}

CommandKind commandKind(int code) {
  if (code <= cmdJne) return CommandKind::control;
  if (code <= cmdFlagLast || code == cmdBusySystemCheck || code == cmdVia ||
      code == cmdInFromName || code == cmdInToName || code == cmdExistAttach ||
      (code >= cmdSecond && code <= cmdHour))
    return CommandKind::condition;
  switch (code) {
    case cmdWriteToJamEcho:
    case cmdBusySystemSet:
    case cmdBusySystemUnset:
    case cmdBusySystemFlags:
    case cmdNoBusySystemFlags:
    case cmdPack:
    case cmdPackPkt:
    case cmdAttach:
    case cmdFreq:
    case cmdMakePkt: return CommandKind::outboundAction;
    default: return CommandKind::messageAction;
  }
}
