/*
 * Reads a script into lines and passes them through one Checker, which collects findings without
 * running a command. Each command line loses its prefixes, gives a keyword code and has its
 * argument split by the field rules in the table for that code. Labels, jumps, template names and
 * the letter-case mode build up while the lines go by, so the order of lines matters and a Checker
 * serves one script. Jumps are resolved only after the last line, because a label may stand below
 * the jump to it; findings about missing labels therefore come last, not in line order.
 */
#include "script/checker.h"

#include <strings.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <optional>

#include "common/dirscan.h"
#include "common/fields.h"
#include "message/templates.h"
#include "script/keywords.h"

namespace {
// What a field of a command is, for the checks.
enum class Field { word, quoted, rest, label, text, templateName, semaphoreFile, jamBase };

struct FieldRule {
  Field kind;
  const char* name;
  bool required;
};

struct CommandFields {
  int code;
  std::vector<FieldRule> fields;
};

// Rules by command code, in the order the fields stand in the argument, since checkFields walks
// them from left to right. A command with no entry gets no field checks. The table is built on the
// first call and lives on, so the pointers fieldsOf returns stay valid.
const std::vector<CommandFields>& commandFieldTable() {
  static const std::vector<CommandFields> table = {
      {cmdOutlog, {{Field::text, "text", true}}},
      {cmdLogStart, {{Field::text, "text", true}}},
      {cmdLogEnd, {{Field::text, "text", true}}},
      {cmdGoto, {{Field::label, "label", true}}},
      {cmdJe, {{Field::label, "label", true}}},
      {cmdJne, {{Field::label, "label", true}}},
      {cmdFromAdr, {{Field::word, "address", true}}},
      {cmdFromAdr3D, {{Field::word, "address", true}}},
      {cmdToAdr, {{Field::word, "address", true}}},
      {cmdToAdr3D, {{Field::word, "address", true}}},
      {cmdToZone, {{Field::word, "number", true}}},
      {cmdToNet, {{Field::word, "number", true}}},
      {cmdToNode, {{Field::word, "number", true}}},
      {cmdToPoint, {{Field::word, "number", true}}},
      {cmdFromZone, {{Field::word, "number", true}}},
      {cmdFromNet, {{Field::word, "number", true}}},
      {cmdFromNode, {{Field::word, "number", true}}},
      {cmdFromPoint, {{Field::word, "number", true}}},
      {cmdMsgSize, {{Field::word, "size", true}}},
      {cmdBusySystemCheck, {{Field::word, "address", true}}},
      {cmdMove, {{Field::rest, "directory", true}}},
      {cmdCopy, {{Field::rest, "directory", true}}},
      {cmdSemaphore, {{Field::semaphoreFile, "file", true}}},
      {cmdExec, {{Field::rest, "command", true}}},
      {cmdSetSubj, {{Field::rest, "subject", true}}},
      {cmdSetFromName, {{Field::rest, "name", true}}},
      {cmdSetToName, {{Field::rest, "name", true}}},
      {cmdWriteToFile, {{Field::templateName, "template", true}, {Field::word, "file", true}}},
      {cmdAppendToFile, {{Field::templateName, "template", true}, {Field::word, "file", true}}},
      {cmdBounce, {{Field::templateName, "template", true}}},
      {cmdForward, {{Field::word, "address", true}, {Field::templateName, "template", true}}},
      {cmdMakeMsg,
       {{Field::quoted, "from name", true},
        {Field::word, "from address", true},
        {Field::quoted, "to name", true},
        {Field::word, "to address", true},
        {Field::quoted, "subject", true},
        {Field::templateName, "template", true}}},
      {cmdBusySystemSet, {{Field::word, "address", true}}},
      {cmdBusySystemUnset, {{Field::word, "address", true}}},
      {cmdMakePkt,
       {{Field::quoted, "from name", true},
        {Field::word, "from address", true},
        {Field::quoted, "to name", true},
        {Field::word, "to address", true},
        {Field::quoted, "subject", true},
        {Field::word, "area", true},
        {Field::templateName, "template", true},
        {Field::word, "packet destination", true}}},
      {cmdWriteToJamEcho,
       {{Field::jamBase, "JAM base", true},
        {Field::quoted, "from name", true},
        {Field::word, "from address", true},
        {Field::quoted, "to name", true},
        {Field::templateName, "template", true},
        {Field::quoted, "subject", true}}},
  };
  return table;
}

const CommandFields* fieldsOf(int code) {
  for (const CommandFields& command : commandFieldTable())
    if (command.code == code) return &command;
  return nullptr;
}

// Conditions whose outcome needs no argument.
bool takesNoArgument(int code) {
  switch (code) {
    case cmdLoop:
    case cmdDupe:
    case cmdIntl:
    case cmdMsgid:
    case cmdToListed:
    case cmdFromListed:
    case cmdEmpty:
    case cmdUue:
    case cmdVia:
    case cmdExistAttach: return true;
    default: return (code >= cmdAttributeFirst && code <= cmdFlagLast);
  }
}

bool directoryExists(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a directory counts; a path that cannot be examined
  // counts as missing.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The directory a checked path names, "." for the current one.
std::string shownDirectory(const std::string& path) {
  std::string directory = parentDirectory(path);
  return directory.empty() ? "." : directory;
}

struct ScriptLine {
  int number;
  std::string text;  // as the tracker reads it: trailing CR, LF and blanks gone
};

// A jump as met in the script, kept with the case mode in force on its line, because a later
// command may change the mode before the jump is resolved.
struct Jump {
  int line;
  std::string label;
  bool exactCase;
};

class Checker {
 public:
  explicit Checker(std::vector<ScriptFinding>& findings) : findings_(findings) {}
  const std::vector<std::string>& templates() const { return templates_; }

  void check(const std::vector<std::string>& physicalLines) {
    std::optional<int> lastCommandLine;
    bool lastHadPrefix = false;
    for (size_t i = 0; i < physicalLines.size(); ++i) {
      int number = static_cast<int>(i) + 1;
      std::string line = physicalLines[i];
      if (line.size() > kTextMax)
        report(number, "line is longer than 254 characters; it is read as two lines");
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == ':') {
        std::string label = line.substr(1);
        if (!labels_.emplace(label, number).second)
          report(number, "label " + label + " is defined twice (first at line " +
                             std::to_string(labels_[label]) + ")");
        continue;
      }
      // Comments, labels and empty lines do not get here, so a prefixed command followed only by
      // those is still the last one.
      lastCommandLine = number;
      lastHadPrefix = checkCommand(number, line);
    }
    if (lastCommandLine && lastHadPrefix)
      report(*lastCommandLine, "prefix on the last command line has no effect");
    for (const Jump& jump : jumps_) {
      if (!labelExists(jump)) report(jump.line, "label " + jump.label + " does not exist");
    }
  }

 private:
  void report(int line, const std::string& text) { findings_.push_back({line, text}); }

  // With exactCase, End and END are two labels; without it either one answers the jump. The map is
  // ordered by exact spelling, so the loose comparison has to walk it.
  bool labelExists(const Jump& jump) const {
    for (const auto& [label, line] : labels_)
      if (jump.exactCase ? label == jump.label : strcasecmp(label.c_str(), jump.label.c_str()) == 0)
        return true;
    return false;
  }

  // Returns whether the line carried prefixes.
  bool checkCommand(int number, std::string line) {
    // check() has cut trailing blanks and passed over empty lines, so there is a character to find
    // and first is a valid index.
    size_t first = line.find_first_not_of(' ');
    if (first > 0 && (line[first] == ';' || line[first] == ':')) {
      report(number, "blank before \"" + line.substr(first, 1) +
                         "\": the tracker takes this line for an unknown command");
      return false;
    }
    // For -&word the first other character is at 2, so two characters are cut and the line counts
    // as prefixed; for a bare word it is at 0.
    size_t prefixes = line.find_first_not_of("-&|^");
    bool hasPrefix = prefixes != 0;
    if (prefixes == std::string::npos) {
      report(number, "line holds only prefix characters: unknown command");
      return true;
    }
    line.erase(0, prefixes);
    std::string keyword;
    size_t argumentStart = nextField(line, keyword, 0, ' ');
    int code = scriptCommandCode(keyword);
    std::string argument = line.substr(argumentStart);
    // Only this line is given up: check() goes on, so findings below an unknown command come out
    // in the same pass.
    if (code == cmdUnknown) {
      report(number, "unknown command '" + keyword + "': the script ends here");
      return hasPrefix;
    }
    // The mode follows the order of lines and holds for the jumps recorded after it; it starts as
    // exact.
    if (code == cmdNoCase) exactCase_ = false;
    if (code == cmdRealCase) exactCase_ = true;
    if (commandKind(code) == CommandKind::condition && takesNoArgument(code) && !argument.empty())
      report(number, keyword + " takes no argument; \"" + argument + "\" is ignored");
    if (const CommandFields* command = fieldsOf(code))
      checkFields(number, keyword, *command, argument);
    return hasPrefix;
  }

  void checkFields(int number, const std::string& keyword, const CommandFields& command,
                   const std::string& argument) {
    size_t position = 0;
    // position carries over from field to field, so each rule starts where the one before it
    // ended. The first empty field ends the check: a command that lacks three fields gets one
    // finding, not three.
    for (const FieldRule& field : command.fields) {
      while (position < argument.size() && argument[position] == ' ') ++position;
      std::string value;
      if (field.kind == Field::quoted) {
        // Once an opening quote is missing the later fields can't be told apart, so the check
        // stops at this one finding.
        if (position < argument.size() && argument[position] != '"') {
          report(number, keyword + ": " + field.name + " is not quoted; every later field shifts");
          return;
        }
        position = nextField(argument, value, position, '"');
      } else if (field.kind == Field::rest || field.kind == Field::text ||
                 field.kind == Field::label || field.kind == Field::semaphoreFile) {
        // These kinds take all that is left, inner blanks included, so no field can follow them in
        // a rule list. The min keeps substr from throwing should position lie past the end.
        value = argument.substr(std::min(position, argument.size()));
        position = argument.size();
      } else {
        position = nextField(argument, value, position, ' ');
      }
      if (value.empty()) {
        if (field.required) report(number, keyword + ": " + field.name + " is missing");
        return;
      }
      checkValue(number, keyword, field, value);
    }
  }

  void checkValue(int number, const std::string& keyword, const FieldRule& field,
                  const std::string& value) {
    switch (field.kind) {
      case Field::label: jumps_.push_back({number, value, exactCase_}); break;
      case Field::templateName:
        // Recorded before the test, so templatesNamedIn also returns names whose template does not
        // exist, and a name used twice appears twice.
        templates_.push_back(value);
        if (!templateExists(value))
          report(number, keyword + ": template " + value + " does not exist");
        break;
      case Field::semaphoreFile:
        // Only the directory has to be there; the file itself may not exist yet.
        if (!directoryExists(shownDirectory(value)))
          report(number, keyword + ": directory " + shownDirectory(value) + " does not exist");
        break;
      case Field::jamBase:
        if (!directoryExists(shownDirectory(value)))
          report(number,
                 keyword + ": JAM base directory " + shownDirectory(value) + " does not exist");
        break;
      default: break;
    }
  }

  std::vector<ScriptFinding>& findings_;
  std::map<std::string, int> labels_;
  std::vector<Jump> jumps_;
  std::vector<std::string> templates_;
  bool exactCase_ = true;
};

bool readLines(const std::string& fileName, std::vector<std::string>& lines) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return true;
}
}  // namespace

bool checkScriptFile(const std::string& fileName, std::vector<ScriptFinding>& findings) {
  std::vector<std::string> lines;
  if (!readLines(fileName, lines)) return false;
  Checker(findings).check(lines);
  return true;
}

std::vector<std::string> templatesNamedIn(const std::string& fileName) {
  std::vector<std::string> lines;
  // A failed read leaves lines empty, and checking no lines yields no templates, so the result
  // needs no test.
  readLines(fileName, lines);
  std::vector<ScriptFinding> findings;
  Checker checker(findings);
  checker.check(lines);
  return checker.templates();
}
