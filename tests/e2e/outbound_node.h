// A node for the outbound, packet and JAM tests: main address 2:450/1,
// one default domain with its outbound in "outbound", netmail from Ann at
// 2:450/10 to Bob at 2:450/20, and one script "test.scr".
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "common/fields.h"
#include "tests/e2e/support.h"
#include "tests/message_fixture.h"
#include "tests/packet_fixture.h"

// Files kelvane writes cannot grow past this size in runKelvaneLimited.
inline constexpr size_t kSizeLimit = 8192;

// Runs kelvane with writes past kSizeLimit failing (EFBIG), the way a full
// disk makes them fail; or, when killed, with the first such write killing
// it (SIGXFSZ), the way a crash cuts a write short.
inline RunResult runKelvaneLimited(const TempDir& dir, const std::vector<std::string>& args,
                                   bool killed = false) {
  return runKelvaneWithLimit(dir, args, RLIMIT_FSIZE, kSizeLimit, !killed);
}

inline constexpr const char* kMessageDate = "05 Mar 98  07:08:09";

struct OutboundNode : testing::Test {
  TempDir dir;
  MainConfig config = defaultMainConfig();

  OutboundNode() {
    setFieldText(config.mainAddress, "2:450/1");
    config.setAfterPack = 0x0008;  // box 3: Sent
    writeDomains(dir, {defaultDomain(dir.file("outbound"))});
    writeNodeIndex(dir, {{2, 450, 1, 0}, {2, 450, 10, 0}, {2, 450, 20, 0}, {1, 234, 5, 0}});
  }

  // Runs kelvane quietly with the script over the messages in the directory.
  RunResult run(const std::string& script, std::vector<std::string> args = {"/Q"}) {
    writeConfig(dir, config);
    dir.write("test.scr", script);
    writeScripts(dir, {"test.scr"});
    return runKelvane(dir, args);
  }

  // Netmail with INTL and MSGID; each serial gives a distinct MSGID.
  static MessageFixture netmail(uint16_t attribute, int serial = 1) {
    MessageFixture m;
    m.from("Ann", 450, 10).to("Bob", 450, 20).subject("Report").attribute(attribute);
    setFieldText(m.header.dateTime, kMessageDate);
    m.kludge("INTL 2:450/20 2:450/10").kludge("MSGID: 2:450/10 0000000" + std::to_string(serial));
    m.line("Hello");
    return m;
  }

  uint16_t storedAttribute(const std::string& name) const {
    StoredMessageHeader header;
    std::string bytes = dir.read(name);
    if (bytes.size() < sizeof header) return 0xFFFF;
    std::memcpy(&header, bytes.data(), sizeof header);
    return header.attribute;
  }
};

// Takes the Via line off the end of a packed text and checks its form.
inline std::string withoutVia(const std::string& text, const std::string& address) {
  size_t via = text.rfind("\x01Via ");
  if (via == std::string::npos) {
    ADD_FAILURE() << "no Via line in " << text;
    return text;
  }
  static const std::regex form(
      "\x01Via ([^ ]+) @[12][0-9]{3}[01][0-9][0-3][0-9]\\.[0-2][0-9][0-5][0-9][0-5][0-9]"
      "\\.UTC\\+3 Kelvane 3\\.06/i586-pc-linux-gnulibc1\r");
  std::smatch parts;
  std::string line = text.substr(via);
  EXPECT_TRUE(std::regex_match(line, parts, form)) << line;
  if (!parts.empty()) {
    EXPECT_EQ(parts[1].str(), address);
  }
  return text.substr(0, via);
}
