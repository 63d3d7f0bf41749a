// Writing a file so that a failure never leaves it half-written: the bytes go
// to a temporary file in the same directory, which is renamed over the old
// file only once it is complete. A symbolic link is followed and its target
// replaced, so the operator's link stays; the file keeps its permissions and,
// where this process may give them, its owner and group.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

// False when the file could not be replaced (the old one is then untouched
// and no temporary file is left); write returns false when it failed.
bool replaceFile(const std::string& fileName, const std::function<bool(FILE*)>& write);

// The file a name stands for: symbolic links followed to the first name that
// is not one (which need not exist). False with errno set (ELOOP for a link
// cycle) when a link cannot be followed.
bool resolveLinks(const std::string& fileName, std::string& target);
