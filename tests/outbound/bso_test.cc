/*
 * Checks how an address becomes an outbound path and what is then written there. The zone and
 * domain choose a directory, net and node give the base name in hex, and a suffix such as .hlo,
 * .flo, .req or .bsy completes it. The run object carries configuration, current message and log
 * through the calls, so tests change the message between calls and read results from files and log
 * lines.
 */
#include "outbound/bso.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "common/fields.h"
#include "outbound/node_busy.h"
#include "tests/log_lines.h"
#include "tests/outbound/outbound_fixture.h"

TEST_F(Outbound, ZoneDirectoriesAndNodeBases) {
  EXPECT_EQ(zoneOutboundDir(run, {2, 450, 17, 0}, ""), dir.file("out"));
  EXPECT_EQ(zoneOutboundDir(run, {3, 450, 17, 0}, ""), dir.file("out.003"));
  EXPECT_EQ(zoneOutboundDir(run, {4, 450, 17, 0}, ""), std::nullopt);
  EXPECT_EQ(logLines(dir), std::vector<std::string>{"! KLVN  No default domain"});
  // The zone suffix is hexadecimal with three digits: zone 10 gives .00a.
  EXPECT_EQ(zoneOutboundDir(run, {10, 1, 1, 0}, "@FidoNet"), dir.file("out.00a"));

  // Net 450 is 0x01c2 and node 17 is 0x0011, hence 01c20011. A point gets its own eight-digit name
  // inside the node's .pnt directory, which this call creates.
  EXPECT_EQ(nodeOutboundBase(run, {2, 450, 17, 5}, ""), dir.file("out/01c20011.pnt/00000005"));
  EXPECT_TRUE(dir.exists("out/01c20011.pnt"));
  EXPECT_EQ(nodeOutboundBase(run, {3, 0xffff, 0xabcd, 0}, ""), dir.file("out.003/ffffabcd"));
}

TEST_F(Outbound, FlavourAndAttachModeChoices) {
  // The message gathers marks without losing earlier ones, so each step shows which one wins: hold
  // over crash, then DIR, then IMM, then the default.
  AnalysedMessage message;
  EXPECT_EQ(chooseFlavour("", 'o', message), 'o');
  message.flagSeen[flagIMM] = true;
  EXPECT_EQ(chooseFlavour("", 'f', message), 'i');
  message.flagSeen[flagDIR] = true;
  EXPECT_EQ(chooseFlavour("", 'o', message), 'd');
  message.header.attribute = Attribute::crash;
  EXPECT_EQ(chooseFlavour("", 'o', message), 'c');
  message.header.attribute |= Attribute::hold;
  EXPECT_EQ(chooseFlavour("", 'o', message), 'h');
  EXPECT_EQ(chooseFlavour("O", 'o', message), 'o');
  EXPECT_EQ(chooseFlavour("direct", 'o', message), 'd');
  EXPECT_EQ(chooseFlavour("Crash", 'f', message), 'c');
  // An unknown word gives the default f, although the message still carries the hold attribute.
  EXPECT_EQ(chooseFlavour("x", 'f', message), 'f');

  EXPECT_EQ(attachLinePrefix("", message), "");
  message.header.attribute |= Attribute::local;
  message.flagSeen[flagTFS] = true;
  EXPECT_EQ(attachLinePrefix("", message), "#");
  message.flagSeen[flagKFS] = true;
  EXPECT_EQ(attachLinePrefix("", message), "^");
  // An explicit word that names no mode turns the prefix off, even with KFS and TFS both set.
  EXPECT_EQ(attachLinePrefix("X", message), "");
  EXPECT_EQ(attachLinePrefix("truncate", message), "#");
  EXPECT_EQ(attachLinePrefix("k", message), "^");

  // In transit, the sender's KFS and TFS count for nothing; the script's word still does.
  message.header.attribute &= static_cast<uint16_t>(~Attribute::local);
  EXPECT_EQ(attachLinePrefix("", message), "");
  EXPECT_EQ(attachLinePrefix("Kill", message), "^");
  EXPECT_EQ(attachLinePrefix("t", message), "#");
}

TEST_F(Outbound, AttachAndRequestLists) {
  setFieldText(run.message.header.subject, "a.zip  /tmp/b.zip");
  // With or without the trailing slash, a relative name gets exactly one slash after the outbound;
  // an absolute name stays as it is. The list itself still lands in the test directory.
  for (const char* outbound : {"/fido/out/", "/fido/out"}) {
    setFieldText(run.config.outbound, outbound);
    // Each round starts without a list, so the expected text is that round's alone.
    std::remove(dir.file("out/01c20011.hlo").c_str());
    attachFiles(run, 'h', "2:450/17", "^", false);
    EXPECT_EQ(dir.read("out/01c20011.hlo"), "^/fido/out/a.zip\n^/tmp/b.zip\n");
  }
  requestFiles(run, "2:450/17.1@fidonet", false);
  EXPECT_EQ(dir.read("out/01c20011.pnt/00000001.req"), "a.zip\n/tmp/b.zip\n");

  std::vector<std::string> lines = logLines(dir);
  // Both rounds above logged attachments too, so only the last four lines are compared.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"+ KLVN  Attached a.zip To 2:450/17",
                                      "+ KLVN  Attached /tmp/b.zip To 2:450/17",
                                      "+ KLVN  Requested a.zip From 2:450/17.1@fidonet",
                                      "+ KLVN  Requested /tmp/b.zip From 2:450/17.1@fidonet"}));

  setFieldText(run.message.header.subject, "");
  requestFiles(run, "2:450/18", false);
  EXPECT_EQ(dir.read("out/01c20012.req"), "");

  // No outbound for the zone: nothing is written anywhere.
  setFieldText(run.message.header.subject, "c.zip");
  attachFiles(run, 'f', "4:1/1", "", false);
  EXPECT_EQ(logLines(dir).back(), "! KLVN  No default domain");

  // A flag that cannot be taken: nothing is written into the node.
  dir.write("out/01c20014.pnt", "a file where the point directory should be");
  attachFiles(run, 'f', "2:450/20.1", "", true);
  std::vector<std::string> tail = logLines(dir);
  EXPECT_EQ(tail.back(), "! KLVN  Can't create " + dir.file("out/01c20014.pnt/00000001.bsy") +
                             ", message left for the next run");
  EXPECT_EQ(dir.read("out/01c20014.pnt"), "a file where the point directory should be");

  dir.write("out/01c20013.flo/blocker", "");  // a directory where the list should be
  // Here the busy flag can be taken and opening the list fails afterwards. The flag then remains
  // until releaseNodes removes it.
  attachFiles(run, 'f', "2:450/19", "", true);
  EXPECT_EQ(logLines(dir).back(), "! KLVN  Can't create " + dir.file("out/01c20013.flo"));
  releaseNodes(run);
  EXPECT_FALSE(dir.exists("out/01c20013.bsy"));
}
