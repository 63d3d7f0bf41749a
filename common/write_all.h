// Writes that tell whether every byte reached the file.
#pragma once
#include <cstdio>
#include <string_view>

// Writes bytes to a descriptor in as many calls as it takes; false when
// they could not all be written.
bool writeAll(int fd, std::string_view bytes);

// Closes a stream that was written to; false when anything written was lost.
bool closeWritten(FILE* file);
