// The mailer's busy flags in the outbound: the only lock between the
// tracker and the mailer (binkd) over a node's files. The mailer sends a
// node's packets and flow files while it holds the node's .bsy (made after
// its .csy when it calls), takes a file's length when it opens it and
// deletes the file once the far end has it; bytes added meanwhile are lost.
// So the tracker writes a node's files only under a .bsy it created itself,
// exclusively, and removes no flag but that one.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "common/address.h"
#include "message/run_context.h"

// How long one run waits for one node, in all: a flag that never goes
// away must not hold up every message after it.
inline constexpr int kBusyWaitSeconds = 60;
// A mailer flag older than this is left from a session that ended badly.
inline constexpr long kStaleFlagSeconds = 12 * 60 * 60;
// How long the run keeps nodes from the mailer between messages: taking a
// node for each message would cost two directory updates a message.
inline constexpr std::chrono::seconds kLongestHold{1};

// True when a ".?sy" flag of the node's base exists (BUSYSYSTEMCHECK),
// other than the one with the extension besides.
bool isBaseBusy(const std::string& base, std::string_view besides = "");
bool isNodeBusy(RunContext& run, const FtnAddress& address, const std::string& domain);

// BUSYSYSTEMSET: base.bsy made empty (it is meant to outlive the run, so
// it names no process), never over one that exists; a flag the message's
// own actions hold is made again so.
enum class FlagSet { created, existed, failed };
FlagSet setBusyFlag(RunContext& run, const std::string& base);

// BUSYSYSTEMUNSET, the operator's explicit command: removes base.bsy and
// base.csy whoever made them.
void killBusyFlags(RunContext& run, const std::string& base);

// Holds the node for the current message before an outbound action
// writes its files; true when the action may write. With useBusyFlags it
// waits (once a second, kBusyWaitSeconds a run per node at most) while the
// node's .bsy or .csy exists, removing stale ones, then creates the .bsy
// naming this process. The node stays held until releaseNodes, so that
// the message's actions for one node reach the mailer together, and the
// next messages for it need no flag of their own. When the
// node cannot be had, it logs so with the address and marks the message
// left for the next run: the caller writes nothing. A node that this run's
// BUSYSYSTEMSET flagged is the run's own already.
bool holdNode(RunContext& run, const std::string& base, const std::string& address,
              bool useBusyFlags);

// Gives every node the run holds back to the mailer (removes the run's own
// flags): before an external command runs, before a wait for another node
// and when the scan ends.
void releaseNodes(RunContext& run);
// The same once a message's scripts have ended, when the nodes have been
// held kLongestHold: the mailer waits for them a second at most.
void releaseNodesHeldLong(RunContext& run);
