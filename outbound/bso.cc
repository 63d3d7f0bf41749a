/*
 * Works out where a node's files lie in the outbound and appends the words of the current subject
 * to its attach or request list. Address and domain lead to a zone directory and then to a base
 * name, which takes an extension. attachFiles and requestFiles share appendSubjectLines, which
 * holds the node before it opens the list. Directories known to exist are remembered in
 * run.outboundDirectories, and remadeVanishedDirectories corrects that memory when one has gone.
 */
#include "outbound/bso.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "common/dirscan.h"
#include "common/fields.h"
#include "message/dry_run.h"
#include "outbound/known_packets.h"
#include "outbound/node_busy.h"
#include "outbound/sender_names.h"

namespace {
void makeDirectory(RunContext& run, const std::string& path) {
  struct stat status;
  // A dry run reports a missing directory and leaves both the disk and the remembered set alone.
  if (run.log.dryRun != nullptr) {
    if (stat(path.c_str(), &status) != 0) run.log.dryRun->would("create the directory " + path);
    return;
  }
  if (run.outboundDirectories.contains(path)) return;
  if (mkdir(path.c_str(), 0777) == 0)
    noteDirectoryMade(run, path + "/");
  else if (errno != EEXIST)
    return;
  // Reached when the directory was made or mkdir found the name taken. After another error the
  // path stays unrecorded, so a later call tries again.
  run.outboundDirectories.insert(path);
}

std::optional<std::string> basePath(RunContext& run, const FtnAddress& address,
                                    const std::string& domain, bool createDirectories) {
  std::optional<std::string> zoneDir = zoneOutboundDir(run, address, domain);
  if (!zoneDir) return std::nullopt;
  if (createDirectories) makeDirectory(run, *zoneDir);
  char node[16];
  // Net and node in hex, four digits each: 450 and 17 give "/01c20011", to which point 3 adds
  // ".pnt/00000003".
  std::snprintf(node, sizeof node, "/%4.4x%4.4x", address.net, address.node);
  std::string base = *zoneDir + node;
  if (address.point != 0) {
    if (createDirectories) makeDirectory(run, base + ".pnt");
    char point[24];
    std::snprintf(point, sizeof point, ".pnt/%8.8x", address.point);
    base += point;
  }
  return base;
}

// Each blank-separated word of the current subject.
std::vector<std::string> subjectWords(const AnalysedMessage& message) {
  std::string subject = fieldText(message.header.subject);
  std::vector<std::string> words;
  std::string word;
  size_t pos = 0;
  while ((pos = nextField(subject, word, pos, ' ')), !word.empty()) words.push_back(word);
  return words;
}

// A word that would make its line anything but the name of one file.
bool unsafeListWord(const std::string& word, bool beginsLine) {
  // The first character matters when the word opens the line, not behind a prefix or directory.
  // word[0] exists, as subjectWords collects no empty words.
  return holdsControlByte(word) || climbsOut(word) || (beginsLine && isLineDirective(word[0]));
}

// Appends one line per subject word to the node's file with the extension.
void appendSubjectLines(RunContext& run, const std::string& destination, bool useBusyFlags,
                        const std::string& extension, const std::string& linePrefix,
                        bool withOutbound, const char* logFormat, const char* refusedFormat) {
  FtnAddress address;
  parseAddress(destination, address);
  std::optional<std::string> base = nodeOutboundBase(run, address, addressDomain(destination));
  if (!base) return;
  // Comes before the list is opened; if the node cannot be held, nothing is appended.
  if (!holdNode(run, *base, destination, useBusyFlags)) return;
  std::string listName = *base + extension;
  std::string what = "append to " + listName;
  FILE* list = openForWriting(run.log, listName, "ab", what);
  // Covers a directory deleted since it was remembered. The call reads errno from the failed open,
  // so nothing that may change errno belongs in between.
  if (list == nullptr && remadeVanishedDirectories(run, *base))
    list = openForWriting(run.log, listName, "ab", what);
  if (list == nullptr) {
    writeLogf(run.log, LogMark::error, "Can't create %s", listName.c_str());
    return;
  }
  std::string outbound = fieldText(run.config.outbound);
  for (const std::string& word : subjectWords(run.message)) {
    std::string name = withOutbound ? attachDirectoryPath(word, outbound) : word;
    // name == word means that no directory was put in front. A refused word is logged and left
    // out, and the loop goes on with the next.
    if (unsafeListWord(word, linePrefix.empty() && name == word)) {
      writeLogf(run.log, LogMark::error, refusedFormat, word.c_str());
      continue;
    }
    if (std::fprintf(list, "%s%s\n", linePrefix.c_str(), name.c_str()) < 0) {
      writeLogf(run.log, LogMark::error, "Can't write %s", listName.c_str());
      break;
    }
    writeLogf(run.log, LogMark::bso, logFormat, word.c_str(), destination.c_str());
  }
  // Buffered lines may reach the disk only now, so a full disk can show here after the words were
  // logged as attached or requested.
  if (std::fclose(list) != 0)
    writeLogf(run.log, LogMark::error, "Can't write %s", listName.c_str());
}
}  // namespace

std::optional<std::string> zoneOutboundDir(RunContext& run, const FtnAddress& address,
                                           const std::string& domain) {
  const DomainEntry* entry = domainForAddress(run.domainList, address.zone, domain);
  if (entry == nullptr) {
    writeLog(run.log, LogMark::error, "No default domain");
    return std::nullopt;
  }
  return zoneDirectoryOf(*entry, address.zone);
}

std::optional<std::string> nodeOutboundBase(RunContext& run, const FtnAddress& address,
                                            const std::string& domain) {
  return basePath(run, address, domain, true);
}

std::optional<std::string> nodeBasePath(RunContext& run, const FtnAddress& address,
                                        const std::string& domain) {
  return basePath(run, address, domain, false);
}

bool remadeVanishedDirectories(RunContext& run, const std::string& base) {
  if (errno != ENOENT || run.log.dryRun != nullptr) return false;
  std::string directory = splitPath(base).directory;
  if (directory.size() < 2) return false;
  directory.pop_back();
  std::vector<std::string> needed{directory};
  // A point's files lie one level deeper: "out/01c20011.pnt/00000003" needs "out" made before
  // "out/01c20011.pnt".
  if (directory.ends_with(".pnt")) needed.insert(needed.begin(), splitPath(directory).directory);
  for (std::string& path : needed) {
    if (path.ends_with("/")) path.pop_back();
    if (path.empty()) continue;
    // Forgotten first, or makeDirectory would return without trying; finding the path recorded
    // again is then the sign of success.
    run.outboundDirectories.erase(path);
    makeDirectory(run, path);
    if (!run.outboundDirectories.contains(path)) return false;
  }
  return true;
}

char chooseFlavour(const std::string& flavourWord, char normalLetter,
                   const AnalysedMessage& message) {
  // A flavour word decides by its first letter, in either case, and the message's flags are then
  // not looked at.
  if (!flavourWord.empty()) {
    switch (std::toupper(static_cast<unsigned char>(flavourWord[0]))) {
      case 'C': return 'c';
      case 'D': return 'd';
      case 'H': return 'h';
      case 'I': return 'i';
      default: return normalLetter;
    }
  }
  // Later tests override earlier ones: hold beats crash, crash beats DIR, and DIR beats IMM, so a
  // message with IMM and crash gets 'c'.
  char letter = normalLetter;
  if (message.flagSeen[flagIMM]) letter = 'i';
  if (message.flagSeen[flagDIR]) letter = 'd';
  if (message.header.attribute & Attribute::crash) letter = 'c';
  if (message.header.attribute & Attribute::hold) letter = 'h';
  return letter;
}

std::string attachLinePrefix(const std::string& modeWord, const AnalysedMessage& message) {
  // A mode word overrides the message, even one that is not local: "Kill" gives "^", "truncate"
  // gives "#", and other letters give no prefix.
  if (!modeWord.empty()) {
    char mode = static_cast<char>(std::toupper(static_cast<unsigned char>(modeWord[0])));
    return mode == 'K' ? "^" : mode == 'T' ? "#" : "";
  }
  // A sender elsewhere must not have the mailer delete or empty our files.
  if (!(message.header.attribute & Attribute::local)) return "";
  if (message.flagSeen[flagKFS]) return "^";
  if (message.flagSeen[flagTFS]) return "#";
  return "";
}

std::string attachDirectoryPath(const std::string& word, const std::string& outbound) {
  // A word with a directory of its own stays as it is; a bare name is joined to outbound, if one
  // is set.
  if (!splitPath(word).directory.empty() || outbound.empty()) return word;
  return joinDirectory(outbound, word);
}

void attachFiles(RunContext& run, char flavour, const std::string& destination,
                 const std::string& linePrefix, bool useBusyFlags) {
  appendSubjectLines(run, destination, useBusyFlags, std::string(".") + flavour + "lo", linePrefix,
                     true, "Attached %s To %s", "Unsafe file name not attached: %s");
}

void requestFiles(RunContext& run, const std::string& destination, bool useBusyFlags) {
  // With no prefix and no directory each word opens its line, so its first character is always
  // checked.
  appendSubjectLines(run, destination, useBusyFlags, ".req", "", false, "Requested %s From %s",
                     "Unsafe file name not requested: %s");
}
