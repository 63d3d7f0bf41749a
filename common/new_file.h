// Files that appear whole or not at all. A writer opens an unnamed file in
// the directory that is to hold it, writes it, and then publishes it under
// its name in one step; a kill before that leaves nothing behind. Where the
// file system has no unnamed files, a temporary name that no scan mask of
// the suite takes (".kelvane-new.XXXXXX") stands in, and the first new file
// of a run in that directory removes such names left by a killed run.
#pragma once
#include <string>

struct NewFile {
  int fd = -1;
  std::string directory;
  std::string tempName;  // set only where the file system has no unnamed files
};

// Opens a new file in the directory ("" for the current one); false with
// errno set when the directory takes no new file. clearLeftTemps is false
// for the busy flag, opened before the run holds it.
bool openNewFile(const std::string& directory, NewFile& file, bool clearLeftTemps = true);

// Gives the written file its name, never replacing one: false with errno
// EEXIST when the name is taken (the file stays unpublished; try another
// name), or another errno on failure. The descriptor stays open.
bool publishNewFile(NewFile& file, const std::string& name);

// Gives the written file its name, replacing any file of that name.
bool publishReplacing(NewFile& file, const std::string& name);

// Closes the descriptor; an unpublished temporary name is removed. False
// when the close reported lost data.
bool closeNewFile(NewFile& file);
