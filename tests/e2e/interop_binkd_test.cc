// binkd, a FidoNet mailer, carries what PACK and PACKPKT left in the
// outbound to another node over loopback.
#include <fstream>

#include "tests/e2e/outbound_node.h"
#include "tests/e2e/peers.h"

namespace {
// Both nodes can share one port number because A just dials out and B alone listens. The private
// network keeps it from clashing with a server on the host.
constexpr int kPort = 24555;

// Node B listens; node A (our outbound) polls it once.
int carry(const std::string& binkd, const std::string& root) {
  // The server must accept connections before the poll starts, or the single call could fail. The
  // probe connection shows that it does and is closed at once. Returns 2 if the server never
  // answered, 3 if the poll was killed by a signal, and otherwise binkd's own exit status.
  pid_t server = startServer({binkd, "-s", root + "/b.cfg"}, root + "/b.out", root);
  int probe = connectLoopback(kPort, 10);
  if (probe < 0) {
    stopServer(server);
    return 2;
  }
  close(probe);
  pid_t poll =
      startServer({binkd, "-p", "-P", "2:450/20@fidonet", root + "/a.cfg"}, root + "/a.out", root);
  int status = 0;
  // The server is stopped after the poll has ended, since stopping it earlier would cut the
  // transfer.
  waitpid(poll, &status, 0);
  stopServer(server);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

// Sorted, because a directory iterator gives no fixed order.
std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

using BinkdPeer = OutboundNode;

TEST_F(BinkdPeer, CarriesPackedAndFlowFilePackets) {
  REQUIRE_PEER(binkd, "binkd");
  if (geteuid() != 0) GTEST_SKIP() << "binkd needs a private network namespace (root)";
  dir.write("1.msg", netmail(0x0001).bytes());
  ASSERT_EQ(run("PACK\nPACKPKT\n").status, 0);
  std::string packed = dir.read("outbound/01c20014.out");
  std::string listed = dir.read("outbound/01c20014.pkt");
  ASSERT_EQ(parsePacket(packed).messages.size(), 1u);
  ASSERT_EQ(dir.read("outbound/01c20014.flo"), "^" + dir.file("outbound/01c20014.pkt") + "\n");

  std::string root = dir.file("binkd");
  writeBinkdConfig(root + "/a.cfg", root + "/a", dir.file("outbound"), "2:450/1", "2:450/20",
                   kPort);
  writeBinkdConfig(root + "/b.cfg", root + "/b", root + "/b/outbound", "2:450/20", "2:450/1",
                   kPort);
  int status = inPrivateNetwork([&] { return carry(*binkd, root); }, 60);
  if (status == kNoPrivateNetwork) GTEST_SKIP() << "no private network namespace could be had";
  ASSERT_EQ(status, 0) << dir.read("binkd/a/binkd.log") << dir.read("binkd/b/binkd.log");

  std::vector<std::string> arrived = filesIn(root + "/b/in");
  ASSERT_EQ(arrived.size(), 2u) << dir.read("binkd/b/binkd.log");
  // The netmail packet arrives under a new .pkt name, the listed one as it is.
  std::vector<std::string> contents;
  for (const std::string& name : arrived) {
    EXPECT_TRUE(name.size() == 12 && name.substr(8) == ".pkt") << name;
    contents.push_back(dir.read("binkd/b/in/" + name));
  }
  EXPECT_NE(std::find(arrived.begin(), arrived.end(), "01c20014.pkt"), arrived.end());
  EXPECT_NE(std::find(contents.begin(), contents.end(), packed), contents.end());
  EXPECT_NE(std::find(contents.begin(), contents.end(), listed), contents.end());
  // Sent: the netmail packet, the packet the flow file killed, the flow file.
  EXPECT_FALSE(dir.exists("outbound/01c20014.out"));
  EXPECT_FALSE(dir.exists("outbound/01c20014.pkt"));
  EXPECT_FALSE(dir.exists("outbound/01c20014.flo"));
}
