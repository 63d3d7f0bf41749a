// kelcheck: reports what in the operator's scripts would stop the tracker
// or not do what was meant, before the scripts meet live mail; with --try,
// runs them over real messages without changing anything.
#include <cstdio>
#include <string>
#include <vector>

#include "common/fields.h"
#include "config/lists.h"
#include "message/dry_run.h"
#include "message/startup.h"
#include "script/checker.h"
#include "script/engine.h"

namespace {
// kelcheck's exit statuses, as its manual page lists them; a try that the
// tracker's loading ends keeps the tracker's own status.
enum CheckStatus : int {
  clean = 0,         // no findings; a try whose every message and script opened
  findingsMade = 1,  // findings; a try with a message or script it could not open
  cannotCheck = 2,   // wrong usage, or a script or the script list cannot be read
};

int checkScripts(int argc, char** argv) {
  std::vector<std::string> scripts;
  for (int i = 1; i < argc; ++i) scripts.push_back(argv[i]);
  if (scripts.empty()) {
    std::vector<ScriptEntry> entries;
    if (readListFile(kScriptListName, entries) == ListRead::missing) {
      std::printf("Can't open %s\n", kScriptListName);
      return cannotCheck;
    }
    for (const ScriptEntry& entry : entries)
      if (entry.scriptPath[0] != '\0') scripts.push_back(fieldText(entry.scriptPath));
  }

  int status = clean;
  size_t total = 0;
  for (const std::string& script : scripts) {
    std::vector<ScriptFinding> findings;
    if (!checkScriptFile(script, findings)) {
      std::printf("%s: can't read the script\n", script.c_str());
      status = cannotCheck;
      continue;
    }
    for (const ScriptFinding& finding : findings)
      std::printf("%s:%d: %s\n", script.c_str(), finding.line, finding.text.c_str());
    total += findings.size();
  }
  if (total > 0 && status == clean) status = findingsMade;
  std::printf("%zu finding%s in %zu script%s\n", total, total == 1 ? "" : "s", scripts.size(),
              scripts.size() == 1 ? "" : "s");
  return status;
}

// kelcheck --try [--script NAME] MESSAGE...: the tracker's loading, analysis
// and scripts over the messages given, in order, as one run, with every
// step that would change something only described (message/dry_run.h).
int tryScripts(int argc, char** argv) {
  std::vector<std::string> messages;
  std::string onlyScript;
  bool oneScript = false;
  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--script" && i + 1 < argc) {
      onlyScript = argv[++i];
      oneScript = true;
    } else if (argument == "--script") {
      messages.clear();
      break;
    } else {
      messages.push_back(argument);
    }
  }
  if (messages.empty()) {
    std::fputs("Usage: kelcheck --try [--script NAME] MESSAGE...\n", stdout);
    return cannotCheck;
  }
  if (onlyScript.size() > kTextMax) {
    std::printf("Argument of --script is longer than %zu characters\n", kTextMax);
    return cannotCheck;
  }

  RunContext run;
  DryRun dryRun;
  run.log.dryRun = &dryRun;
  loadStartup(run, 0);
  if (oneScript) {
    ScriptEntry only{};
    setFieldText(only.scriptPath, onlyScript);
    run.scriptList.assign(1, only);
  }
  dryRun.holdNotes();
  for (const std::string& message : messages) {
    run.log.currentFile = message;
    trackMessage(run);
  }
  return dryRun.failed() ? findingsMade : clean;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "--try" || std::string(argv[1]) == "-t"))
    return tryScripts(argc, argv);
  return checkScripts(argc, argv);
}
