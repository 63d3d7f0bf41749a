// Writing a file so that a failure never leaves it half-written: the bytes go
// to a temporary file in the same directory, which is renamed over the old
// file only once it is complete. The file keeps its permissions.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

// False when the file could not be replaced (the old one is then untouched
// and no temporary file is left); write returns false when it failed.
bool replaceFile(const std::string& fileName, const std::function<bool(FILE*)>& write);
