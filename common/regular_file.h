// Opening files that arrive under names another program or a remote sender
// chose (messages, packets, scripts, templates): a FIFO or device under
// such a name must neither stall the run nor be taken for its contents.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

// Opens an existing file without blocking (flags O_RDONLY or O_RDWR) and
// keeps it only when it is a regular file; -1 otherwise, errno set. Its
// size as opened goes to size when given.
int openRegularFile(const std::string& name, int flags, off_t* size = nullptr);

// The same, giving what fstat found of the file opened.
int openRegularFile(const std::string& name, int flags, struct stat& status);

// The same as a stream, for the modes "rb" and "r+b".
FILE* openRegularStream(const std::string& name, const char* mode, off_t* size = nullptr);

// Reads an open file up to the size its open found, or to its end when
// that is 0 (as for files that show no size): reaching the size spares the
// read that would only meet the end. False on a read error, the bytes
// then ending where it came.
bool readOpenFile(int fd, off_t size, std::string& bytes);

// Reads a whole regular file opened as openRegularFile does; false when it
// cannot be opened so. A read error ends the bytes where it came.
bool readRegularFile(const std::string& name, std::string& bytes);
