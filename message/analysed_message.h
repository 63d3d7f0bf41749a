// What the analysis of one message leaves for the script engine. One
// instance lives for the run and is refilled for every message.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "common/address.h"
#include "message/stored_message.h"

// FLAGS words with a meaning to the tracker, in flagSeen order.
enum FlagWord {
  flagZON,
  flagDIR,
  flagLOK,
  flagKFS,
  flagCFM,
  flagXMA,
  flagIMM,
  flagTFS,
  flagAS,
  flagHUB
};

// A larger message is read from its file by each reader, never held whole.
inline constexpr long kKeptFileMax = 65536;

struct AnalysedMessage {
  int msgFd = -1;  // open from the analysis until closed by the scan loop or an action
  // A stream over msgFd, made only for a reader that needs more than the
  // kept text (see messageStream), with a buffer that outlives the analysis.
  FILE* msgStream = nullptr;
  std::array<char, 16384> streamBuffer{};
  StoredMessageHeader header{};
  // The actions changed the header since it was read: it is written once,
  // when the message is closed or before anything else may read the file.
  bool headerChanged = false;
  // The text after the header as the analysis read it, for a file of at
  // most kKeptFileMax bytes; the later readers of the same message take it
  // instead of reading the file again while textKept, that is while only
  // the run's own header rewrites have written the file since.
  std::string keptText;
  bool textKept = false;
  std::string intlDest;
  std::string intlOrig;
  std::string toptText;
  std::string fmptText;
  std::string msgidText;
  std::array<bool, 10> flagSeen{};
  bool bodyEmpty = true;
  bool hasVia = false;
  bool isDupe = false;
  bool isLoop = false;
  uint16_t uueLines = 0;
  FtnAddress msgidAddress;
  std::string fromText;
  FtnAddress fromAddress;
  std::string toText;
  FtnAddress toAddress;
  bool messageClosed = true;
  // An outbound action could not have its node: the message's scripts end
  // here and a later run handles it.
  bool leftForNextRun = false;
  // Distinct Via addresses of this message, and the one added last (its
  // repeat is no loop); a hash keeps the check O(1) per Via line.
  std::unordered_set<std::string> loopBase;
  std::string lastViaAdded;
  std::unordered_set<std::string> unknownFlagsLogged;  // each is logged once per message
};

// Whole MSGID lines seen in this run; a hash keeps the check O(1).
using DupeBase = std::unordered_set<std::string>;
