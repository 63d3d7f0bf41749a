// The script language's keywords: the one table of command words, their
// codes and what kind of command each code is.
#pragma once
#include "common/fields.h"

enum ScriptCommand {
  cmdUnknown = 0,
  cmdOutlog = 1,
  cmdLogStart,
  cmdLogEnd,
  cmdLogDrop,
  cmdBreak = 5,
  cmdNoBreak,
  cmdNoCase,
  cmdRealCase,
  cmdQuit = 9,
  cmdGoto,
  cmdJe,
  cmdJne,
  // Conditions on header, addresses and analysis.
  cmdSubj = 13,
  cmdInSubj,
  cmdToName,
  cmdFromName,
  cmdFromAdr,
  cmdFromAdr3D,
  cmdToAdr,
  cmdToAdr3D,
  cmdToZone,
  cmdToNet,
  cmdToNode,
  cmdToPoint,
  cmdFromZone,
  cmdFromNet,
  cmdFromNode,
  cmdFromPoint,
  cmdLoop,
  cmdDupe,
  cmdIntl,
  cmdMsgid,
  cmdToListed,
  cmdFromListed,
  cmdEmpty,
  cmdInBody,
  cmdMsgSize,
  cmdUue = 38,
  // Attribute bit tests PVT..URQ, then FLAGS word tests ZON..HUB.
  cmdAttributeFirst = 39,
  cmdAttributeLast = 53,
  cmdFlagFirst = 54,
  cmdFlagLast = 63,
  cmdMove = 64,
  cmdCopy,
  cmdSemaphore,
  cmdDelete,
  cmdDeleteAttach,
  cmdWriteToJamEcho,
  cmdAppendToFile,
  cmdBounce,
  cmdForward,
  cmdMakeMsg = 73,
  // SETPVT, CLEARPVT, SETCRA, ... CLEARURQ alternate.
  cmdSetClearFirst = 74,
  cmdSetClearLast = 103,
  cmdBusySystemCheck = 104,
  cmdBusySystemSet,
  cmdBusySystemUnset,
  cmdBusySystemFlags,
  cmdNoBusySystemFlags,
  cmdPack,
  cmdPackPkt,
  cmdAttach,
  cmdFreq,
  cmdSetSubj,
  cmdSetFromName,
  cmdSetToName,
  cmdMakePkt,
  cmdVia,
  cmdInFromName,
  cmdInToName,
  cmdExec,
  cmdWriteToFile,
  cmdExistAttach,
  cmdSecond,
  cmdMinute,
  cmdHour,
  cmdStripPath = 126,
};

enum class CommandKind { control, condition, messageAction, outboundAction };

extern const KeywordEntry scriptKeywordTable[];

// The table's code for a word in any letter case, cmdUnknown for none;
// found by hash, as every line of every script run asks it.
int scriptCommandCode(std::string_view word);

CommandKind commandKind(int code);
