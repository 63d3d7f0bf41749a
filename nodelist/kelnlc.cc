/*
 * Turns nodelists into index records, driven by the lines of a control file. Each control line
 * compiles one file, the files matching a mask, or a segment whose address is set first.
 * compileNodelist feeds compileLine, which updates the running zone, net and node in the
 * NodelistCompiler and has addRecord write them to the index and the console. That address is not
 * reset between files, so the order of control lines matters. The caller opens both output streams
 * beforehand and closes them afterwards.
 */
#include "nodelist/kelnlc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/address.h"
#include "common/dirscan.h"
#include "common/fields.h"
#include "nodelist/node_index.h"

namespace {
// fgets size: at most 254 characters of a line at a time; the rest of a
// longer line comes back as the next line.
constexpr int kLineBuffer = 255;
constexpr size_t kStreamBuffer = 1 << 16;

enum NodelistKeyword { unknownKeyword = 0, zone = 1, region, host, hub, pvt, down, hold };

constexpr KeywordEntry kNodelistKeywords[] = {
    {"Zone", zone}, {"Region", region}, {"Host", host}, {"Hub", hub},
    {"Pvt", pvt},   {"Down", down},     {"Hold", hold}, {"", 0}};

enum ControlCommand { unknownCommand = 0, nodelist = 1, mask, maskNumeric, segment };

constexpr KeywordEntry kControlCommands[] = {{"NODELIST", nodelist},
                                             {"NODELISTMASK", mask},
                                             {"NODELISTMASKNUMERIC", maskNumeric},
                                             {"NODELISTSEGMENT", segment},
                                             {"", 0}};

// Appends number in decimal, zero-filled to at least width digits.
char* putNumber(char* out, uint16_t number, int width) {
  // Five digits hold the largest uint16_t, 65535. They are gathered lowest first and copied out
  // backwards: 12 at width 4 gives "0012", while 12345 keeps all its digits.
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number = static_cast<uint16_t>(number / 10);
  } while (number != 0);
  for (int i = count; i < width; ++i) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Where the node's digits start while zone and net have four digits each.
constexpr size_t kNodeDigitsOffset = sizeof("\rAdding to Index : Zone:0000 Net:0000 Node:") - 1;

void addRecord(NodelistCompiler& compiler) {
  // The result is not looked at here: a failed write stays in the stream's error flag, which
  // commitNewIndex tests before it renames the index into place.
  writeNodeIndexRecord(compiler.index,
                       NodeIndexRecord{compiler.zone, compiler.net, compiler.node, 0});
  char* text = compiler.progress;
  // While zone and net stay the same and have four digits, the node's digits begin at a fixed
  // place, so going from 2:450/17 to 2:450/18 rewrites just those five characters. From 10000 on
  // they would begin later, and the text is built anew.
  bool sameZoneAndNet = compiler.progressLength != 0 && compiler.progressZone == compiler.zone &&
                        compiler.progressNet == compiler.net && compiler.zone < 10000 &&
                        compiler.net < 10000;
  char* end = sameZoneAndNet ? putNumber(text + kNodeDigitsOffset, compiler.node, 5)
                             : progressText(compiler.zone, compiler.net, compiler.node, text);
  compiler.progressLength = end - text;
  compiler.progressZone = compiler.zone;
  compiler.progressNet = compiler.net;
  fwrite_unlocked(text, 1, compiler.progressLength, compiler.console);
}

void compileLine(NodelistCompiler& compiler, std::string_view line, std::string& field) {
  size_t pos = nextField(line, field, 0, ',');
  // A line such as ",17,..." has no keyword; it changes the node and keeps the zone and net set by
  // earlier lines.
  if (!line.empty() && line[0] == ',') {
    compiler.node = decimalValue(field);
    addRecord(compiler);
    return;
  }
  int keyword = lookupKeyword(kNodelistKeywords, field, unknownKeyword, true);
  if (keyword == unknownKeyword) {
    std::fprintf(compiler.console, "Unknown nodelist prefix : %s\n", field.c_str());
    return;
  }
  nextField(line, field, pos, ',');
  uint16_t number = decimalValue(field);
  switch (keyword) {
    case zone:
      // Zone, region and host lines are recorded as node 0: "Zone,2" gives 2:0/0, "Host,450" then
      // 2:450/0, and ",17" after it 2:450/17.
      compiler.zone = number;
      compiler.net = 0;
      compiler.node = 0;
      break;
    case region:
    case host:
      compiler.net = number;
      compiler.node = 0;
      break;
    default: compiler.node = number;
  }
  addRecord(compiler);
}

void compileMask(NodelistCompiler& compiler, const std::string& argument, bool numericOnly) {
  // Found names come without their directory, so it is taken from the mask and put in front again.
  std::string directory = splitPath(argument).directory;
  FindState found;
  if (findFirst(argument, found) != 0) {
    std::fprintf(compiler.console, "Nodelists %s not found\n", argument.c_str());
    return;
  }
  do {
    if (!numericOnly || isNumericExtension(found.foundName))
      compileNodelist(compiler, (directory + found.foundName).c_str());
  } while (findNext(found) == 0);
}

void processControlLine(NodelistCompiler& compiler, std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.remove_suffix(1);
  if (line.empty() || line[0] == ';') return;

  std::string command;
  size_t pos = nextField(line, command, 0, ' ');
  std::string argument(line.substr(pos));
  int code = lookupKeyword(kControlCommands, command, unknownCommand, false);
  switch (code) {
    case nodelist: compileNodelist(compiler, argument.c_str()); break;
    case mask:
    case maskNumeric: compileMask(compiler, argument, code == maskNumeric); break;
    case segment: {
      std::string addressText;
      pos = nextField(line, addressText, pos, ' ');
      FtnAddress address;
      parseAddress(addressText, address);
      // A segment may lack Zone and Host lines of its own, so its address seeds the running one; a
      // ",N" line then replaces the node alone.
      compiler.zone = address.zone;
      compiler.net = address.net;
      compiler.node = address.node;
      compileNodelist(compiler, std::string(line.substr(pos)).c_str());
      break;
    }
    default:
      std::fprintf(compiler.console, "Error : Unknown Nodelist Command : %s\n", command.c_str());
  }
}
}  // namespace

// Labels and widths must agree with kNodeDigitsOffset, or addRecord would patch the node's digits
// in the wrong place.
char* progressText(uint16_t zone, uint16_t net, uint16_t node, char* out) {
  // "\rAdding to Index : Zone:%-4.4d Net:%-4.4d Node:%-5.5d" without printf's
  // cost, which would otherwise outweigh reading the nodelist.
  static constexpr std::string_view kAdding = "\rAdding to Index : Zone:";
  out = std::copy(kAdding.begin(), kAdding.end(), out);
  out = putNumber(out, zone, 4);
  out = std::copy_n(" Net:", 5, out);
  out = putNumber(out, net, 4);
  out = std::copy_n(" Node:", 6, out);
  return putNumber(out, node, 5);
}

bool isNumericExtension(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = fileName.substr(dot);
  // These zeros are listed because the loop below accepts nothing without a non-zero digit; ".05"
  // passes there, ".0000" does not.
  if (extension == ".0" || extension == ".00" || extension == ".000") return true;
  // Leading digits make a non-zero number when any of them is not "0".
  for (size_t i = 1; i < extension.size() && extension[i] >= '0' && extension[i] <= '9'; ++i)
    if (extension[i] != '0') return true;
  return false;
}

void compileNodelist(NodelistCompiler& compiler, const char* fileName) {
  std::fprintf(compiler.console, "Compiling nodelist : %s\n", fileName);
  FILE* file = std::fopen(fileName, "r");
  if (file == nullptr) {
    std::fprintf(compiler.console, "Can't open %s\n", fileName);
    return;
  }
  std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer);
  char line[kLineBuffer];
  std::string field;
  while (fgets_unlocked(line, sizeof line, file) != nullptr) {
    if (line[0] == ';' || line[0] == '\n' || line[0] == '\r') continue;
    compileLine(compiler, std::string_view(line, std::strlen(line)), field);
  }
  // Progress texts begin with a CR and have no line end, so this moves the console off the last
  // one.
  std::fputc('\n', compiler.console);
  std::fclose(file);
}

void processControlFile(NodelistCompiler& compiler, FILE* control) {
  char line[kLineBuffer];
  while (std::fgets(line, sizeof line, control) != nullptr)
    processControlLine(compiler, std::string_view(line, std::strlen(line)));
}
