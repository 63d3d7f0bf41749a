// The nodelist compiler's work: control-file lines and nodelist files turned
// into index records. Only the current line and the running zone, net and
// node are held; records and console lines go straight to their streams.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

struct NodelistCompiler {
  uint16_t zone = 0;  // carried across files and commands for the whole run
  uint16_t net = 0;
  uint16_t node = 0;
  FILE* index = nullptr;    // records, written as they are found
  FILE* console = nullptr;  // progress and messages
  // The last progress text: most records change only the node's digits.
  char progress[64] = {};
  size_t progressLength = 0;
  uint16_t progressZone = 0;
  uint16_t progressNet = 0;
};

// The progress text of one record: "\rAdding to Index : Zone:0002 Net:0450
// Node:00017" (zero-filled to 4, 4 and 5 digits). Writes at most 50
// characters, no NUL; returns the end.
char* progressText(uint16_t zone, uint16_t net, uint16_t node, char* out);

// ".0", ".00", ".000", or an extension whose leading digits make a non-zero
// number (".123", ".5a"); the extension runs from the name's last ".".
bool isNumericExtension(std::string_view fileName);

// Writes one record per Zone, Region, Host, Hub, Pvt, Hold, Down or ",N"
// line; a file that cannot be opened is reported and skipped.
void compileNodelist(NodelistCompiler& compiler, const char* fileName);

// Runs every NODELIST, NODELISTMASK, NODELISTMASKNUMERIC and
// NODELISTSEGMENT line of an open control file.
void processControlFile(NodelistCompiler& compiler, FILE* control);
