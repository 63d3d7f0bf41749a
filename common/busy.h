// The suite's only lock: "kelvane.bsy" in the current directory. The flag
// holds one line naming the process that took it, "<pid> <host>\n" (the
// process id in decimal, one blank, the host name as gethostname gives it),
// so that a flag left by a killed run can be told from a live one.
#pragma once

inline constexpr const char* kBusyFlagName = "kelvane.bsy";

// True when any entry of the current directory matches the flag's name as a
// mask (so "kelvane.bsy.old" counts too).
bool busyFlagPresent();

enum class BusyTake { taken, busy, notCreated };

// Takes the flag for this process unless another run holds it; the flag is
// created whole and never over an existing one. A flag that is the only
// entry the busy test finds and that names a process of this host that no
// longer exists is removed first: "Removed stale kelvane.bsy of process N"
// goes to the console and stalePid is N (0 when nothing was removed). The
// same for a stale flag that a killed takeover left moved aside as
// "kelvane.bsy.stale.<taker>" when its taker is gone too.
BusyTake takeBusyFlag(int& stalePid);

// Removes the flag if this process took it.
void releaseBusyFlag();

// Removes the flag this process took (ignoring failure) and ends the process.
[[noreturn]] void exitRemovingBusy(int status);
