// What a run knows of the outbound packets it writes, so that it neither
// opens a packet known to be missing nor reads again the end of one it
// left as it is: the packets it wrote, each as it left it, and the
// directories whose every name it knows (made by the run, or listed once).
// Another program may still add or remove a packet at any time: a packet
// that is not as the run left it is checked as any other, and one that
// appears where none was known is found by the link that would publish a
// new one (EEXIST).
#pragma once
#include <sys/stat.h>

#include <string>

#include "message/run_context.h"

// The directory (with its trailing "/") was made by this run: empty.
void noteDirectoryMade(RunContext& run, const std::string& directory);

// True when no file of the packet's name is in its directory, as far as
// the run knows; the first question about a directory lists it once.
bool packetKnownMissing(RunContext& run, const std::string& path);

// Forgets the names of the packet's directory: one appeared that the run
// did not know.
void forgetDirectoryNames(RunContext& run, const std::string& path);

// True when the file opened under the packet's name is the one this run
// wrote last, of the length it left.
bool packetAsWritten(const RunContext& run, const std::string& path, const struct stat& found);

// The packet now holds what the run wrote: file and length as given.
void notePacketWritten(RunContext& run, const std::string& path, const struct stat& file,
                       off_t size);
