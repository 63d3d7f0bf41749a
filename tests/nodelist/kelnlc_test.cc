/*
 * Drives the nodelist compiler through control text or single nodelists and checks its two
 * outputs, index records and console text. The Compiler helper owns both streams and reads them
 * back: records as address strings in the order written, console text as one growing string. Its
 * state holds the running zone, net and node, so the address a line yields depends on the lines
 * before it. Two smaller tests check the extension rule for numeric masks and the progress text
 * from which the console expectations are built.
 */
#include "nodelist/kelnlc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/address.h"
#include "nodelist/node_index.h"
#include "tests/temp_dir.h"

namespace {
// A compiler writing into memory: records to a temporary file, console lines
// to a string.
class Compiler {
 public:
  // open_memstream keeps the addresses of the two console members and updates them on a flush or
  // close, so they must outlive the stream.
  Compiler() {
    state.index = std::tmpfile();
    state.console = open_memstream(&consoleText_, &consoleSize_);
  }
  // The console is closed before its buffer is freed, because closing still flushes into that
  // buffer and may move it. The temporary record file vanishes when it is closed.
  ~Compiler() {
    std::fclose(state.index);
    std::fclose(state.console);
    std::free(consoleText_);
  }

  void control(const std::string& text) {
    // The stream reads the string's own bytes, so text must live until fclose; mode "r" keeps them
    // unwritten despite the const_cast.
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    processControlFile(state, file);
    std::fclose(file);
  }

  // Reads from the start of the index, so a second call returns the earlier records again. A
  // trailing piece shorter than a record ends the loop and is left out.
  std::vector<std::string> records() {
    std::fflush(state.index);
    std::rewind(state.index);
    std::vector<std::string> list;
    unsigned char bytes[kNodeIndexRecordSize];
    while (std::fread(bytes, 1, sizeof bytes, state.index) == sizeof bytes) {
      NodeIndexRecord r = decodeNodeIndexRecord(bytes);
      list.push_back(formatAddress({r.zone, r.net, r.node, r.point}));
    }
    // Clears the end-of-file state and leaves the stream at its end, where the next compilation
    // goes on writing.
    std::fseek(state.index, 0, SEEK_END);
    return list;
  }

  std::string console() {
    // The text pointer and size are current only after a flush. The returned copy stays valid when
    // later output moves the buffer.
    std::fflush(state.console);
    return std::string(consoleText_, consoleSize_);
  }

  NodelistCompiler state;

 private:
  char* consoleText_ = nullptr;
  size_t consoleSize_ = 0;
};

std::string progress(uint16_t zone, uint16_t net, uint16_t node) {
  // The longest text, with three five-digit numbers, has 50 characters. The returned length bounds
  // the copy, so no terminator is needed.
  char text[64];
  return std::string(text, progressText(zone, net, node, text));
}

using Records = std::vector<std::string>;
}  // namespace

TEST(Kelnlc, NumericExtensions) {
  // The cases fit this rule: the part after the last dot counts as numeric when its leading digits
  // give a nonzero number, or when it is one to three zeros and nothing else. So "5a" and "007"
  // pass, while "0000" and "00a" fail. The 20-digit case must pass although it overflows an
  // integer.
  const std::pair<const char*, bool> cases[] = {
      {"NODELIST.123", true},  {"NODELIST.000", true},
      {"NODELIST.00", true},   {"NODELIST.0", true},
      {"NODELIST.5a", true},   {"NODELIST.007", true},
      {"a.b.365", true},       {"NODELIST.ZIP", false},
      {"NODELIST.a23", false}, {"NODELIST.0000", false},
      {"NODELIST.00a", false}, {"NODELIST", false},
      {"NODELIST.", false},    {"123.ZIP", false},
      {"..", false},           {"NODELIST.99999999999999999999", true},
  };
  for (const auto& [name, numeric] : cases) EXPECT_EQ(isNumericExtension(name), numeric) << name;
}

TEST(Kelnlc, ProgressTextIsThePrintfFormat) {
  const NodeIndexRecord cases[] = {{0, 0, 0, 0},
                                   {2, 450, 17, 0},
                                   {1, 5020, 12345, 0},
                                   {12345, 9999, 1, 0},
                                   {65535, 65535, 65535, 0}};
  for (const NodeIndexRecord& r : cases) {
    char expected[64];
    // The precision is a minimum number of digits: node 17 prints as 00017, while zone 12345 keeps
    // its five digits in a field of four.
    std::snprintf(expected, sizeof expected,
                  "\rAdding to Index : Zone:%-4.4d Net:%-4.4d Node:%-5.5d", r.zone, r.net, r.node);
    EXPECT_EQ(progress(r.zone, r.net, r.node), expected);
  }
  EXPECT_EQ(progress(2, 450, 17), "\rAdding to Index : Zone:0002 Net:0450 Node:00017");
}

TEST(Kelnlc, NodelistLinesSetTheRunningAddress) {
  TempDir dir;
  dir.write("nl",
            ";A comment\r\n"
            "Zone,2,Europe,x\r\n"
            "Region,45,Region_45\r\n"
            "Host,450,Net_450\r\n"
            ",17,Node\r\n"
            "\r\n"
            "Hub,100,Hub\r\n"
            "Down,101\r\n"
            "Pvt,102\r\n"
            "Hold,103\r\n"
            ",,,104,\r\n"      // leading commas run together
            "Hub,,105\r\n"     // so do the ones after the keyword
            "Hub,-1\r\n"       // kept to 16 bits
            "Host,70000x\r\n"  // digits up to the first non-digit
            "zone,3\r\n"
            "Boss,2:450/17\r\n"
            "Hub\n"  // no comma: the line end stays in the word
            ",9\r\n"
            "\x1a");
  Compiler compiler;
  compileNodelist(compiler.state, dir.file("nl").c_str());
  // Zone, Region and Host lines write a record with node 0, and later node lines inherit their
  // zone and net. -1 becomes 65535, and 70000 becomes 70000 - 65536 = 4464. Keywords are
  // case-sensitive: "zone,3" writes no record and leaves the zone at 2, as the final 2:4464/9
  // shows.
  EXPECT_EQ(compiler.records(), (Records{"2:0/0", "2:45/0", "2:450/0", "2:450/17", "2:450/100",
                                         "2:450/101", "2:450/102", "2:450/103", "2:450/104",
                                         "2:450/105", "2:450/65535", "2:4464/0", "2:4464/9"}));
  // Progress texts start with a carriage return and have no line end, so they overwrite each other
  // on a terminal. A prefix message ends its own line, and one more line end closes the list.
  EXPECT_EQ(compiler.console(),
            "Compiling nodelist : " + dir.file("nl") + "\n" + progress(2, 0, 0) +
                progress(2, 45, 0) + progress(2, 450, 0) + progress(2, 450, 17) +
                progress(2, 450, 100) + progress(2, 450, 101) + progress(2, 450, 102) +
                progress(2, 450, 103) + progress(2, 450, 104) + progress(2, 450, 105) +
                progress(2, 450, 65535) + progress(2, 4464, 0) +
                "Unknown nodelist prefix : zone\n"
                "Unknown nodelist prefix : Boss\n"
                "Unknown nodelist prefix : Hub\n\n" +
                progress(2, 4464, 9) + "Unknown nodelist prefix : \x1a\n\n");
}

TEST(Kelnlc, LongLinesAreReadInPiecesOf254) {
  TempDir dir;
  // 254 characters, then the rest of the physical line as a line of its own.
  dir.write("nl", "Host,450," + std::string(245, 'x') + "Hub,7,rest\n" + ",17" +
                      std::string(251, 'x') + ",3\n");
  Compiler compiler;
  compileNodelist(compiler.state, dir.file("nl").c_str());
  // "Host,450," has 9 characters and 245 x bring it to 254; ",17" and 251 x do the same on the
  // next line. With pieces of 255 the first would swallow the H of "Hub,7", and node 7 would be
  // lost. The zone stays 0 because no Zone line sets it.
  EXPECT_EQ(compiler.records(), (Records{"0:450/0", "0:450/7", "0:450/17", "0:450/3"}));
}

TEST(Kelnlc, MissingNodelistIsReportedAndSkipped) {
  Compiler compiler;
  compileNodelist(compiler.state, "/nonexistent/nodelist");
  // The heading is printed before the file is opened, and a failed open gets no closing blank
  // line.
  EXPECT_EQ(compiler.console(),
            "Compiling nodelist : /nonexistent/nodelist\nCan't open /nonexistent/nodelist\n");
  EXPECT_TRUE(compiler.records().empty());
}

TEST(Kelnlc, ControlLines) {
  TempDir dir;
  dir.write("my list", "Zone,2\r\n,1\r\n");
  dir.write("seg", ",5\r\nHub,6\r\n");
  Compiler compiler;
  compiler.control(
      "; comment\n"
      "\n"
      "   \r\n"
      "  nodelist " +
      dir.file("my list") +
      "  \r\n"  // spaces inside the name are kept
      "NodeListSegment 3:333/9.4@net " +
      dir.file("seg") +
      "\n"
      "NODELISTSEGMENT 1:2/3\n"  // no file name
      " ; not a comment\n"
      "NODELISTS x\n"
      "NODELIST\tx\n");
  // The segment file has no Zone or Host line, so 3:333 comes from the command, while the nodes 5
  // and 6 come from its own lines.
  EXPECT_EQ(compiler.records(), (Records{"2:0/0", "2:0/1", "3:333/5", "3:333/6"}));
  // Commands match in either case, but only a space ends the command word, so the tab stays in the
  // reported name. A semicolon after leading blanks is taken as a command.
  EXPECT_EQ(compiler.console(), "Compiling nodelist : " + dir.file("my list") + "\n" +
                                    progress(2, 0, 0) + progress(2, 0, 1) + "\n" +
                                    "Compiling nodelist : " + dir.file("seg") + "\n" +
                                    progress(3, 333, 5) + progress(3, 333, 6) + "\n" +
                                    "Compiling nodelist : \nCan't open \n"
                                    "Error : Unknown Nodelist Command : ;\n"
                                    "Error : Unknown Nodelist Command : NODELISTS\n"
                                    "Error : Unknown Nodelist Command : NODELIST\tx\n");
  EXPECT_EQ(compiler.state.zone, 1);  // the segment's address counts even without a file
  EXPECT_EQ(compiler.state.net, 2);
  EXPECT_EQ(compiler.state.node, 3);
}

TEST(Kelnlc, MasksCompileMatchesInNameOrder) {
  TempDir dir;
  for (const char* name : {"nl/NODELIST.ZIP", "nl/NODELIST.123", "nl/NODELIST.000",
                           "nl/NODELIST.0000", "nl/NODELIST.2", "nl/other"})
    dir.write(name, ",1\n");
  std::string nl = dir.file("nl/");
  Compiler compiler;
  compiler.control("NODELISTMASKNUMERIC " + nl + "NODELIST.*\n");
  // Console text accumulates over the runs, so each later result is cut out behind the length of
  // the earlier ones.
  std::string numeric = compiler.console();
  compiler.control("NODELISTMASK " + nl + "NODELIST.0\n");
  std::string plain = compiler.console().substr(numeric.size());
  compiler.control("NODELISTMASK " + nl + "*.zip\nNODELISTMASKNUMERIC " + nl + "other\n");
  std::string none = compiler.console().substr(numeric.size() + plain.size());

  auto compiled = [&](std::initializer_list<const char*> names) {
    std::string text;
    for (const char* name : names)
      text += "Compiling nodelist : " + nl + name + "\n" + progress(0, 0, 1) + "\n";
    return text;
  };
  // Names sort as text, which puts .123 before .2. The four zeros are not numeric, and .ZIP is not
  // either.
  EXPECT_EQ(numeric, compiled({"NODELIST.000", "NODELIST.123", "NODELIST.2"}));
  // The mask has no wildcard and equals no file name, yet it selects the names that begin with it.
  EXPECT_EQ(plain, compiled({"NODELIST.000", "NODELIST.0000"}));
  EXPECT_EQ(none, "Nodelists " + nl + "*.zip not found\n");  // other: matched, not numeric
  EXPECT_EQ(compiler.records().size(), 5u);
}
