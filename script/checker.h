// Checks script files without running them: every line the tracker would
// stumble over, or that would not do what its author meant.
#pragma once
#include <string>
#include <vector>

struct ScriptFinding {
  int line;  // 1-based physical line
  std::string text;
};

// Reads and checks one script; false when it cannot be read. Relative names
// in the script (templates, directories) are taken from the working directory.
bool checkScriptFile(const std::string& fileName, std::vector<ScriptFinding>& findings);

// The template names of the script's commands, as the tracker would take
// them; none when the script cannot be read.
std::vector<std::string> templatesNamedIn(const std::string& fileName);
