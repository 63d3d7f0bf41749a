/*
 * Runs the script commands that put mail, files and file requests into the outbound, set or remove
 * busy flags, and make packets and JAM postings. runOutboundAction wraps the argument text in one
 * ScriptArguments reader and passes it to the handler for the command code. The handlers take
 * their values from that reader one after another, so the order of the reads is the argument order
 * a script must keep. The busy-flag mode is kept in ScriptState, so it carries over to later pack,
 * attach and request commands.
 */
#include "script/outbound_actions.h"

#include <sys/stat.h>

#include "common/fields.h"
#include "message/dry_run.h"
#include "outbound/bso.h"
#include "outbound/jam.h"
#include "outbound/node_busy.h"
#include "outbound/packet.h"
#include "script/arguments.h"
#include "script/keywords.h"

namespace {
// An empty word selects the message's own destination, so a script may leave the address out.
std::string orMessageDestination(const std::string& word, const AnalysedMessage& message) {
  return word.empty() ? message.toText : word;
}

std::string ownAddressTowards(RunContext& run, const std::string& destination) {
  FtnAddress address;
  parseAddress(destination, address);
  return akaForZoneNet(run.akaList, run.config, address);
}

void pack(RunContext& run, const ScriptState& state, ScriptArguments& args, PacketKind kind) {
  if (run.message.messageClosed) {
    writeLog(run.log, LogMark::error, "Message file does not exist");
    return;
  }
  PackRequest request;
  // Each read moves the reader on, so flavour, destination, origin and password need separate
  // statements in this order. chooseFlavour is handed 'o' for netmail and 'f' for the other kind.
  request.flavour =
      chooseFlavour(args.word(), kind == PacketKind::netmail ? 'o' : 'f', run.message);
  request.destination = orMessageDestination(args.word(), run.message);
  request.origin = args.word();
  // This has to follow the destination, since the own address is picked to suit it.
  if (request.origin.empty()) request.origin = ownAddressTowards(run, request.destination);
  request.password = args.word();
  request.useBusyFlags = state.useBusyFlags;
  packToOutbound(run, request, kind);
}

void attach(RunContext& run, const ScriptState& state, ScriptArguments& args) {
  char flavour = chooseFlavour(args.word(), 'f', run.message);
  std::string destination = orMessageDestination(args.word(), run.message);
  std::string linePrefix = attachLinePrefix(args.word(), run.message);
  attachFiles(run, flavour, destination, linePrefix, state.useBusyFlags);
}

// BUSYSYSTEMSET and BUSYSYSTEMUNSET act at once, without waiting.
void busyFlag(RunContext& run, ScriptArguments& args, bool set) {
  std::string text = args.word();
  FtnAddress address;
  parseAddress(text, address);
  std::optional<std::string> base = nodeOutboundBase(run, address, addressDomain(text));
  if (!base) return;
  if (set) {
    struct stat status;
    // A dry run creates nothing: an existing .bsy gives existed, and otherwise describeInstead
    // notes the creation and its answer stands for success or failure. The log lines below thus
    // serve both kinds of run. lstat also finds a symbolic link whose target is gone.
    FlagSet result = run.log.dryRun == nullptr                       ? setBusyFlag(run, *base)
                     : lstat((*base + ".bsy").c_str(), &status) == 0 ? FlagSet::existed
                     : describeInstead(run.log, "create " + *base + ".bsy") ? FlagSet::created
                                                                            : FlagSet::failed;
    if (result == FlagSet::created)
      writeLogf(run.log, LogMark::bso, "Created Busy Flag for %s", text.c_str());
    else if (result == FlagSet::existed)  // a mailer's flag is never made over
      writeLogf(run.log, LogMark::bso, "Busy Flag for %s exists already, left as it is",
                text.c_str());
    else
      writeLogf(run.log, LogMark::error, "Can't create %s", (*base + ".bsy").c_str());
  } else {
    // In a dry run only the flags present at this moment are noted, and neither file is touched.
    if (DryRun* dryRun = run.log.dryRun) {
      struct stat status;
      for (const char* extension : {".bsy", ".csy"})
        if (lstat((*base + extension).c_str(), &status) == 0)
          dryRun->would("delete " + *base + extension);
    } else {
      killBusyFlags(run, *base);
    }
    writeLogf(run.log, LogMark::bso, "Killed Busy Flags for %s", text.c_str());
  }
}

// Names and the subject are read with quoted(), the rest with word(). Swapping two reads would
// shift the values into the wrong fields.
void makePacketFromScript(RunContext& run, ScriptArguments& args) {
  NewPacketRequest request;
  request.fromName = args.quoted();
  request.fromText = args.word();
  request.toName = args.quoted();
  request.toText = args.word();
  request.subject = args.quoted();
  request.area = args.word();
  request.templateName = args.word();
  request.destination = args.word();
  request.origin = args.word();
  request.password = args.word();
  makePacket(run, request);
}

// The order differs from that of makePacketFromScript: here the template name comes before the
// subject.
void writeToJamEcho(RunContext& run, ScriptArguments& args) {
  JamPosting posting;
  posting.basePath = args.word();
  posting.fromName = args.quoted();
  posting.fromText = args.word();
  posting.toName = args.quoted();
  posting.templateName = args.word();
  posting.subject = args.quoted();
  postToJamBase(run, posting);
}
}  // namespace

// A code without a case here does nothing. The two mode commands change only the state and read no
// argument.
void runOutboundAction(RunContext& run, ScriptState& state, int code, const std::string& argument) {
  ScriptArguments args(argument);
  switch (code) {
    case cmdPack: pack(run, state, args, PacketKind::netmail); break;
    case cmdPackPkt: pack(run, state, args, PacketKind::listedInFlowFile); break;
    case cmdAttach: attach(run, state, args); break;
    case cmdFreq:
      requestFiles(run, orMessageDestination(args.word(), run.message), state.useBusyFlags);
      break;
    case cmdBusySystemSet: busyFlag(run, args, true); break;
    case cmdBusySystemUnset: busyFlag(run, args, false); break;
    case cmdBusySystemFlags: state.useBusyFlags = true; break;
    case cmdNoBusySystemFlags: state.useBusyFlags = false; break;
    case cmdMakePkt: makePacketFromScript(run, args); break;
    case cmdWriteToJamEcho: writeToJamEcho(run, args); break;
  }
}
