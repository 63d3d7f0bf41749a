#include "script/message_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/dirscan.h"
#include "common/fields.h"
#include "common/write_all.h"
#include "message/analysis.h"
#include "message/dry_run.h"
#include "message/templates.h"
#include "outbound/node_busy.h"
#include "outbound/sender_names.h"
#include "script/arguments.h"
#include "script/keywords.h"
#include "script/suite_files.h"

namespace {
// Actions that work on the message file refuse once it is moved or deleted.
bool needsOpenMessage(int code) {
  switch (code) {
    case cmdMove:
    case cmdCopy:
    case cmdDelete:
    case cmdForward:
    case cmdSetSubj:
    case cmdSetFromName:
    case cmdSetToName:
    case cmdStripPath: return true;
    default: return code >= cmdSetClearFirst && code <= cmdSetClearLast;
  }
}

std::string newMessageDirectory(const MainConfig& config) {
  // A scanFiles without a directory part means the current directory, which needs a name of its
  // own once file names are joined to it.
  std::string directory = splitPath(fieldText(config.scanFiles)).directory;
  return directory.empty() ? "." : directory;
}

// remove, or in a try what remove would find.
bool removeFile(RunContext& run, const std::string& name) {
  if (run.log.dryRun == nullptr) return unlink(name.c_str()) == 0;
  struct stat status;
  // lstat looks at a link itself, as unlink would remove the link and not its target. The
  // description comes second, so a try reports a missing file as the failure it would be.
  return lstat(name.c_str(), &status) == 0 && describeInstead(run.log, "delete " + name);
}

// Removes the message file and closes it; a changed header is written
// only when the file stays.
bool removeMessage(RunContext& run) {
  bool removed = removeFile(run, run.log.currentFile);
  // If the file stays, header edits made by the script would be lost with the close below, which
  // happens in both cases.
  if (!removed) writeChangedHeader(run);
  closeRemovedMessage(run.message);
  return removed;
}

// Splits at spaces. The comma operator calls nextField first and then tests the word it filled in,
// so the first empty word ends the loop.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> found;
  std::string word;
  size_t pos = 0;
  while ((pos = nextField(text, word, pos, ' ')), !word.empty()) found.push_back(word);
  return found;
}

// Writes the in-memory header and the file's text to a new message in the
// directory; it appears there only once written whole.
bool copyMessage(RunContext& run, const std::string& directory, std::string& copyName) {
  NewFile file;
  FILE* copy = startNewMessage(directory, file, run.log);
  if (copy == nullptr) return false;
  // The header comes from memory, not from the file, so a SETSUBJ or SETPVT run before COPY or
  // MOVE reaches the copy.
  bool ok = std::fwrite(&run.message.header, sizeof run.message.header, 1, copy) == 1;
  if (const std::string* kept = keptMessageText(run.message)) {
    // Once startNewMessage has succeeded, every path ends in finishNewMessage, with ok false after
    // a failed write; a new early return would have to keep to that.
    ok = ok && std::fwrite(kept->data(), 1, kept->size(), copy) == kept->size();
    return finishNewMessage(copy, file, ok, copyName, run.config, run.log, run.numbering);
  }
  FILE* in = messageStream(run.message);
  // Skips the stored header, as the one from memory is already written; without the seek the copy
  // would start from wherever the stream was last left.
  ok = ok && in != nullptr && std::fseek(in, sizeof(StoredMessageHeader), SEEK_SET) == 0;
  char buffer[16384];
  size_t got;
  while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = std::fwrite(buffer, 1, got, copy) == got;
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart, so a
  // half-read text is not passed off as a whole copy.
  ok = ok && !std::ferror(in);
  return finishNewMessage(copy, file, ok, copyName, run.config, run.log, run.numbering);
}

void copyAction(RunContext& run, const std::string& directory) {
  std::string copyName;
  if (copyMessage(run, directory, copyName))
    writeLogf(run.log, LogMark::netmail, "Copied to %s", copyName.c_str());
  else
    writeLog(run.log, LogMark::error, "Can't copy message");
}

void moveAction(RunContext& run, const std::string& directory) {
  std::string copyName;
  if (!copyMessage(run, directory, copyName)) {
    writeLog(run.log, LogMark::error, "Can't move message");
    return;
  }
  writeLogf(run.log, LogMark::netmail, "Moved to %s", copyName.c_str());
  run.numbering.forget(splitPath(run.log.currentFile).directory);
  if (!removeMessage(run))
    writeLog(run.log, LogMark::error, "Permision denied to delete message file");
}

void deleteAction(RunContext& run) {
  run.numbering.forget(splitPath(run.log.currentFile).directory);
  if (!removeMessage(run))
    writeLog(run.log, LogMark::error, "Can't erase message file");
  else
    writeLog(run.log, LogMark::netmail, "Erased");
}

void setClearAction(RunContext& run, int code) {
  // Two codes share one attribute. CLEARCRA is 77: (77 - 74) / 2 = 1 picks the second entry, and
  // the odd remainder means clear. kAttributeNames must therefore keep the order of the SET words
  // in the keyword table.
  const AttributeName& attribute = kAttributeNames[(code - cmdSetClearFirst) / 2];
  bool set = (code - cmdSetClearFirst) % 2 == 0;
  // In the clearing branch ~ widens the bit to int, and the cast brings the mask back to 16 bits:
  // bit 0x0001 gives 0xFFFE.
  if (set)
    run.message.header.attribute |= attribute.bit;
  else
    run.message.header.attribute &= static_cast<uint16_t>(~attribute.bit);
  noteHeaderChanged(run);
  writeLogf(run.log, LogMark::netmail, set ? "Seting %s Flag" : "Cleaning %s Flag", attribute.name);
}

// Taking the field as an array reference carries its size N along to setFieldText; a bare pointer
// would not compile. The log line reads the field back, so it shows what was stored, not what was
// asked for. format must hold exactly one %s.
template <size_t N>
void setHeaderText(RunContext& run, char (&field)[N], const std::string& text, const char* format) {
  setFieldText(field, text);
  noteHeaderChanged(run);
  writeLogf(run.log, LogMark::netmail, format, fieldText(field).c_str());
}

// Reduces each file name in the subject to its last part and joins them with single spaces:
// "/in/a.zip /in/b.zip" becomes "a.zip b.zip".
void stripPath(RunContext& run) {
  std::string stripped;
  for (const std::string& word : words(fieldText(run.message.header.subject))) {
    if (!stripped.empty()) stripped += ' ';
    stripped += splitPath(word).name;
  }
  setFieldText(run.message.header.subject, stripped);
  noteHeaderChanged(run);
}

// The subject is the sender's: it may name only regular files, none of
// the suite's own, no stored netmail and none outside its directory.
void deleteAttach(RunContext& run) {
  // Each word is judged on its own, so a refused name doesn't keep the others from being erased.
  for (const std::string& word : words(fieldText(run.message.header.subject))) {
    struct stat file;
    // Stays null when nothing speaks against erasing; otherwise it is the log format, with one %s
    // for the name.
    const char* refusal = nullptr;
    // The order matters: a name leading out of the directory is refused before the disk is asked
    // about it, and st_mode is read only after stat has filled the structure in.
    if (climbsOut(word))
      refusal = "Unsafe file name not erased: %s";
    else if (stat(word.c_str(), &file) != 0)
      refusal = "Can't erase %s";
    else if (!S_ISREG(file.st_mode))
      refusal = "Not a regular file, not erased: %s";
    else if (isSuiteFile(run, word))
      refusal = "Kelvane's own file, not erased: %s";
    else if (isScannedMessage(run, word))
      refusal = "Stored netmail, not erased: %s";
    if (refusal != nullptr)
      writeLogf(run.log, LogMark::error, refusal, word.c_str());
    else if (removeFile(run, word))
      writeLogf(run.log, LogMark::netmail, "Erased %s", word.c_str());
    else
      writeLogf(run.log, LogMark::error, "Can't erase %s", word.c_str());
  }
}

void semaphore(RunContext& run, const std::string& name) {
  messageFileMayChange(run);  // the name may be the message's own
  // "wb" empties a file that already exists, so nothing needs writing for it to end up with zero
  // length.
  FILE* file = openForWriting(run.log, name, "wb", "create " + name + " empty");
  if (file == nullptr) {
    writeLogf(run.log, LogMark::error, "Can't Create %s", name.c_str());
    return;
  }
  std::fclose(file);
  writeLogf(run.log, LogMark::semaphore, "Creating Semaphore %s", name.c_str());
}

void exec(RunContext& run, const std::string& command) {
  if (!describeInstead(run.log, "run: " + command)) {
    messageFileMayChange(run);
    releaseNodes(run);  // the command may be the mailer's poll
    std::fflush(stdout);
    int ignored = std::system(command.c_str());
    (void)ignored;
  }
  writeLogf(run.log, LogMark::external, "Executed '%s'", command.c_str());
}

void templateToFile(RunContext& run, ScriptArguments& args, bool append) {
  std::string templateName = args.word();
  std::string fileName = args.word();
  // Tested before the output is opened, as "wb" would already have emptied the file for a template
  // that isn't there.
  if (!templateExists(templateName)) {
    writeLogf(run.log, LogMark::error, "File not exist %s", templateName.c_str());
    return;
  }
  writeLogf(run.log, LogMark::file,
            append ? "Appending template %s to file %s" : "Writing template %s to file %s",
            templateName.c_str(), fileName.c_str());
  messageFileMayChange(run);  // the name may be the message's own
  FILE* out = openForWriting(run.log, fileName, append ? "ab" : "wb",
                             (append ? "append to " : "write ") + fileName);
  if (out == nullptr) {
    writeLog(run.log, LogMark::error, append ? "Can't open/create file" : "Can't create file");
    return;
  }
  expandTemplate(run, out, templateName);
  // Buffered text may fail to reach the disk as late as the close, so a write error is looked for
  // here.
  if (!closeWritten(out)) writeLogf(run.log, LogMark::error, "Can't write %s", fileName.c_str());
}

// A new message in the netmail directory; the writer fills its text.
template <typename WriteText>
bool createNewMessage(RunContext& run, const std::string& fromName, const FtnAddress& from,
                      const std::string& toName, const FtnAddress& to, const std::string& subject,
                      const std::string& domain, WriteText writeText) {
  std::string name;
  NewFile newFile;
  // If this fails there is no file to finish, hence the plain return; after it finishNewMessage
  // must be called.
  FILE* file = startNewMessage(newMessageDirectory(run.config), newFile, run.log);
  if (file == nullptr) {
    writeLog(run.log, LogMark::error, "Can't Create New Message");
    return false;
  }
  bool ok = writeNewMessage(file, fromName, from, toName, to, subject, domain,
                            run.config.killAnswers, nextSerial(run.msgidSerialCounter));
  // The text and the tear line follow even if ok is already false; the failure is carried to
  // finishNewMessage, which decides whether the message comes to exist.
  writeText(file);
  writeTearLine(file);
  if (!finishNewMessage(file, newFile, ok, name, run.config, run.log, run.numbering)) {
    writeLog(run.log, LogMark::error, "Can't Create New Message");
    return false;
  }
  return true;
}

FtnAddress ownAddressTowards(RunContext& run, const FtnAddress& towards, std::string& domain) {
  // The address is picked as text for the zone and net of the other side; its numbers are returned
  // and its domain goes out through the parameter.
  std::string own = akaForZoneNet(run.akaList, run.config, towards);
  FtnAddress address;
  parseAddress(own, address);
  domain = addressDomain(own);
  return address;
}

void bounce(RunContext& run, const std::string& templateName) {
  AnalysedMessage& m = run.message;
  std::string unused;
  // The reply goes to the sender, so our own address is chosen to suit the message's fromAddress.
  FtnAddress own = ownAddressTowards(run, m.fromAddress, unused);
  if (createNewMessage(run, "Kelvane", own, fieldText(m.header.fromUserName), m.fromAddress,
                       "Bounced message", addressDomain(m.fromText),
                       [&](FILE* out) { expandTemplate(run, out, templateName); }))
    writeLogf(run.log, LogMark::netmail, "Bounced to %s", m.fromText.c_str());
}

void forward(RunContext& run, ScriptArguments& args) {
  std::string addressWord = args.word();
  std::string templateName = args.word();
  // The name comes last and takes the rest of the line, so it may hold spaces without quotes; with
  // only two words given it becomes "SysOp".
  std::string toName = args.rest();
  if (toName.empty()) toName = "SysOp";
  FtnAddress destination;
  parseAddress(addressWord, destination);
  std::string domain;
  FtnAddress own = ownAddressTowards(run, destination, domain);
  if (createNewMessage(run, "Kelvane", own, toName, destination,
                       fieldText(run.message.header.subject), domain, [&](FILE* out) {
                         // A template that can't be expanded doesn't stop the forwarding: the
                         // fallback takes its place.
                         if (!expandTemplate(run, out, templateName))
                           expandTemplate(run, out, kFallbackTemplate);
                         // The quoted body follows either template, and for it FORWARD needs the
                         // message still open, which BOUNCE does not.
                         quoteBody(run, out);
                       }))
    writeLogf(run.log, LogMark::netmail, "Forwarded to %s", addressWord.c_str());
}

void makeMessage(RunContext& run, ScriptArguments& args) {
  // Each call takes the next piece of the argument, so these lines must stay in the order the
  // script writes them. Folding them into one function call would leave that order to the
  // compiler.
  std::string fromName = args.quoted();
  std::string fromText = args.word();
  std::string toName = args.quoted();
  std::string toText = args.word();
  std::string subject = args.quoted();
  std::string templateName = args.word();
  // Tested before the new message is started, so a missing template leaves no message without text
  // behind.
  if (!templateExists(templateName)) {
    writeLogf(run.log, LogMark::error, "File not exist %s", templateName.c_str());
    return;
  }
  FtnAddress from, to;
  parseAddress(fromText, from);
  parseAddress(toText, to);
  if (createNewMessage(run, fromName, from, toName, to, subject, addressDomain(fromText),
                       [&](FILE* out) { expandTemplate(run, out, templateName); }))
    writeLog(run.log, LogMark::netmail, "Created Message");
}
}  // namespace

void runMessageAction(RunContext& run, ScriptState&, int code, const std::string& argument) {
  if (needsOpenMessage(code) && run.message.messageClosed) {
    writeLog(run.log, LogMark::error, "Message file does not exist");
    return;
  }
  if (code >= cmdSetClearFirst && code <= cmdSetClearLast) {
    setClearAction(run, code);
    return;
  }
  ScriptArguments args(argument);
  StoredMessageHeader& header = run.message.header;
  switch (code) {
    case cmdCopy: copyAction(run, argument); break;
    case cmdMove: moveAction(run, argument); break;
    case cmdDelete: deleteAction(run); break;
    case cmdSetSubj: setHeaderText(run, header.subject, argument, "Seting Subject : %s"); break;
    case cmdSetFromName:
      setHeaderText(run, header.fromUserName, argument, "Seting From Name : %s");
      break;
    case cmdSetToName:
      setHeaderText(run, header.toUserName, argument, "Seting TO Name : %s");
      break;
    case cmdStripPath: stripPath(run); break;
    case cmdDeleteAttach: deleteAttach(run); break;
    case cmdSemaphore: semaphore(run, argument); break;
    case cmdExec: exec(run, argument); break;
    case cmdWriteToFile: templateToFile(run, args, false); break;
    case cmdAppendToFile: templateToFile(run, args, true); break;
    case cmdBounce: bounce(run, args.word()); break;
    case cmdForward: forward(run, args); break;
    case cmdMakeMsg: makeMessage(run, args); break;
  }
}
