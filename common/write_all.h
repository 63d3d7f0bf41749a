// Writes that tell whether every byte reached the file.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string_view>

// Writes bytes to a descriptor in as many calls as it takes; false when
// they could not all be written.
bool writeAll(int fd, std::string_view bytes);

// The same at an offset, the descriptor's own offset left as it was.
bool writeAllAt(int fd, std::string_view bytes, off_t offset);

// Closes a stream that was written to; false when anything written was lost.
bool closeWritten(FILE* file);
