// Writes one stored message of the kind a hostile sender builds against the
// analysis. Usage:
//   make_hostile_message <file> via <lines>   distinct Via lines, the first
//                                             repeated at the end (a loop)
//   make_hostile_message <file> mixed <MB>    Via lines, FLAGS lines of one
//                                             unknown word, control bytes and
//                                             over-long lines, to the size
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/message_fixture.h"

namespace {
// Distinct for every number below 65535 * 65536.
std::string viaAddress(long number) {
  return std::to_string(1 + number / 65536 % 65535) + ":" + std::to_string(number % 65536) + "/1";
}

MessageFixture header() {
  MessageFixture m;
  m.from("Sender", 5020, 7).to("Receiver", 461, 5).subject("Hi");
  m.kludge("INTL 2:461/5 2:5020/7").kludge("MSGID: 2:5020/7 00000001");
  return m;
}

void viaMessage(MessageFixture& m, long lines) {
  for (long i = 0; i < lines; ++i) m.kludge("Via " + viaAddress(i));
  m.kludge("Via " + viaAddress(0));
}

void mixedMessage(MessageFixture& m, size_t bytes) {
  std::string flagLine = "FLAGS";
  while (flagLine.size() < 4000) flagLine += " XYZ";
  std::string controlLine = "text\x1b[2J\x01\x7f\x07\n ";
  while (controlLine.size() < 3000) controlLine += controlLine;
  const std::string longLine(20000, 'M');
  for (long round = 0; m.text.size() < bytes; ++round) {
    for (long i = 0; i < 1000; ++i)
      m.kludge("Via " + viaAddress(round * 1000 + i) + " @20261219.120000.UTC+3 Tosser 1.0");
    for (int i = 0; i < 20; ++i) m.kludge(flagLine);
    m.line(controlLine).line(longLine);
  }
}
}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc == 4 ? argv[2] : "";
  if (kind != "via" && kind != "mixed") {
    std::fputs("Usage: make_hostile_message <file> via <lines> | mixed <megabytes>\n", stderr);
    return 2;
  }
  MessageFixture m = header();
  if (kind == "via")
    viaMessage(m, std::atol(argv[3]));
  else
    mixedMessage(m, static_cast<size_t>(std::atol(argv[3])) << 20);
  std::ofstream(argv[1], std::ios::binary) << m.bytes();
  return 0;
}
