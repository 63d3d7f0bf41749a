// Log lines with their date and time cut out: "^ KLVN  Nothing to do".
#pragma once
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

// Reads a log from the temporary directory and joins each line's mark to the text after its time,
// so tests can compare lines exactly. A malformed line fails the test and is left out.
inline std::vector<std::string> logLines(const TempDir& dir,
                                         const std::string& name = "kelvane.log") {
  // [^]* also takes carriage returns, which a dot would refuse.
  static const std::regex stamp(
      "^(.) [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]( KLVN [^]*)$");
  std::vector<std::string> lines;
  std::istringstream in(dir.read(name));
  std::string line;
  while (std::getline(in, line)) {
    std::smatch parts;
    if (!std::regex_match(line, parts, stamp)) {
      ADD_FAILURE() << "malformed log line: " << line;
      continue;
    }
    lines.push_back(parts[1].str() + parts[3].str());
  }
  return lines;
}
