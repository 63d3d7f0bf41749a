// Writes bytes to a descriptor in as many calls as it takes.
#pragma once
#include <string_view>

// False when the bytes could not all be written.
bool writeAll(int fd, std::string_view bytes);
