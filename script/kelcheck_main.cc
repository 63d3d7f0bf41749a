// kelcheck: reports what in the operator's scripts would stop the tracker
// or not do what was meant, before the scripts meet live mail.
#include <cstdio>
#include <string>
#include <vector>

#include "common/fields.h"
#include "config/lists.h"
#include "script/checker.h"

int main(int argc, char** argv) {
  std::vector<std::string> scripts;
  for (int i = 1; i < argc; ++i) scripts.push_back(argv[i]);
  if (scripts.empty()) {
    std::vector<ScriptEntry> entries;
    if (readListFile(kScriptListName, entries) == ListRead::missing) {
      std::printf("Can't open %s\n", kScriptListName);
      return 2;
    }
    for (const ScriptEntry& entry : entries)
      if (entry.scriptPath[0] != '\0') scripts.push_back(fieldText(entry.scriptPath));
  }

  int status = 0;
  size_t total = 0;
  for (const std::string& script : scripts) {
    std::vector<ScriptFinding> findings;
    if (!checkScriptFile(script, findings)) {
      std::printf("%s: can't read the script\n", script.c_str());
      status = 2;
      continue;
    }
    for (const ScriptFinding& finding : findings)
      std::printf("%s:%d: %s\n", script.c_str(), finding.line, finding.text.c_str());
    total += findings.size();
  }
  if (total > 0 && status == 0) status = 1;
  std::printf("%zu finding%s in %zu script%s\n", total, total == 1 ? "" : "s", scripts.size(),
              scripts.size() == 1 ? "" : "s");
  return status;
}
