// The binkley-style outbound: a directory per zone, node files named by
// net and node in hexadecimal, flavour letters in their extensions, busy
// flags, attach lists (flow files) and file requests.
#pragma once
#include <optional>
#include <string>

#include "common/address.h"
#include "message/run_context.h"

// The zone's outbound directory, or nothing (with "No default domain"
// logged) when no domain entry takes the address.
std::optional<std::string> zoneOutboundDir(RunContext& run, const FtnAddress& address,
                                           const std::string& domain);

// The node's files without extension, e.g. out/01c20011 or
// out/01c20011.pnt/00000005; creates the directories on the way.
std::optional<std::string> nodeOutboundBase(RunContext& run, const FtnAddress& address,
                                            const std::string& domain);

// The same path without creating anything.
std::optional<std::string> nodeBasePath(RunContext& run, const FtnAddress& address,
                                        const std::string& domain);

// Called when a file of the node's base could not be created: when that
// was for want of a directory (errno ENOENT; a mailer or cleaner removes
// empty ones, and another program may remove a zone's whole directory),
// makes the zone's directory and a point's .pnt directory again, whatever
// the run remembers of them, and gives true: the caller tries once more.
// In a try, false.
bool remadeVanishedDirectories(RunContext& run, const std::string& base);

// The flavour letter: the word's first character (C, D, H, I) when given,
// else the message's IMM, DIR, Crash and Hold, in rising precedence.
char chooseFlavour(const std::string& flavourWord, char normalLetter,
                   const AnalysedMessage& message);

// "^" kill after sending, "#" truncate, "" neither: from the mode word when
// given, else from the KFS and TFS flags of a local message (LOC); a
// message in transit gets neither.
std::string attachLinePrefix(const std::string& modeWord, const AnalysedMessage& message);

// A bare file name is taken from the configured outbound directory.
std::string attachDirectoryPath(const std::string& word, const std::string& outbound);

// Appends the subject's files to the node's flow file. Words that hold a
// control byte or a ".." component, or would begin their line with a
// directive, are left out with an error line; so for FREQ.
void attachFiles(RunContext& run, char flavour, const std::string& destination,
                 const std::string& linePrefix, bool useBusyFlags);

// Appends the subject's files to the node's .req file.
void requestFiles(RunContext& run, const std::string& destination, bool useBusyFlags);
