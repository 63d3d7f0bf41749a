// FidoNet Type-2 packets (FTS-0001 with the FSC-0039 capability fields):
// the packet and packed-message headers, packing the current message into
// a node's outbound packet (PACK, PACKPKT) and building one-message packets
// from templates (MAKEPKT).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/address.h"
#include "message/run_context.h"

#pragma pack(push, 1)
struct PacketHeader {
  uint16_t origNode;
  uint16_t destNode;
  uint16_t year;
  uint16_t month;  // 0..11
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t baud;
  uint16_t packetType;
  uint16_t origNet;
  uint16_t destNet;
  uint8_t productCodeLow;
  uint8_t revisionMajor;
  char password[8];  // no terminator when all eight are used
  uint16_t qOrigZone;
  uint16_t qDestZone;
  uint16_t auxNet;
  uint16_t capabilityWordCopy;  // byte-swapped
  uint8_t productCodeHigh;
  uint8_t revisionMinor;
  uint16_t capabilityWord;
  uint16_t origZone;
  uint16_t destZone;
  uint16_t origPoint;
  uint16_t destPoint;
  uint8_t productData[4];
};

struct PackedMessageHeader {
  uint16_t messageType;
  uint16_t origNode;
  uint16_t destNode;
  uint16_t origNet;
  uint16_t destNet;
  uint16_t attribute;
  uint16_t cost;
};
#pragma pack(pop)

static_assert(sizeof(PacketHeader) == 58);
static_assert(offsetof(PacketHeader, year) == 4);
static_assert(offsetof(PacketHeader, baud) == 16);
static_assert(offsetof(PacketHeader, packetType) == 18);
static_assert(offsetof(PacketHeader, origNet) == 20);
static_assert(offsetof(PacketHeader, productCodeLow) == 24);
static_assert(offsetof(PacketHeader, password) == 26);
static_assert(offsetof(PacketHeader, qOrigZone) == 34);
static_assert(offsetof(PacketHeader, auxNet) == 38);
static_assert(offsetof(PacketHeader, capabilityWordCopy) == 40);
static_assert(offsetof(PacketHeader, productCodeHigh) == 42);
static_assert(offsetof(PacketHeader, capabilityWord) == 44);
static_assert(offsetof(PacketHeader, origZone) == 46);
static_assert(offsetof(PacketHeader, origPoint) == 50);
static_assert(offsetof(PacketHeader, productData) == 54);
static_assert(sizeof(PackedMessageHeader) == 14);
static_assert(offsetof(PackedMessageHeader, attribute) == 10);
static_assert(offsetof(PackedMessageHeader, cost) == 12);

inline constexpr uint16_t kPacketType2 = 2;

// Links a damaged packet under the first free name of base.bad, base.1.bad,
// ... (never over another file) and gives that name; "" when none could be
// had. The packet's own name stays until the caller removes it.
std::string linkDamagedPacketAside(const std::string& path);

// The header of a new packet dated when; false on a write error.
bool writePacketHeader(const FtnAddress& origin, const FtnAddress& destination,
                       const std::string& password, FILE* packet,
                       std::time_t when = std::time(nullptr));

// "\x01Via <address> @YYYYMMDD.HHMMSS.UTC<offset> Kelvane <version>\r".
std::string viaLineText(const std::string& address, const std::string& utcOffset, std::time_t when);
bool writeViaLine(RunContext& run, const std::string& address, FILE* packet);

// Writes the current message packed, its attribute without the clear
// mask's bits, and the packet's closing word. The stored message is left
// as it is: it is marked only once the packet holds it. False when its
// text could not be read or a write failed.
bool packCurrentMessage(RunContext& run, const std::string& originText, FILE* packet);

// What PACK and PACKPKT were given, defaults already supplied.
struct PackRequest {
  char flavour = 'o';
  std::string destination;  // as text, domain tail included
  std::string origin;
  std::string password;
  bool useBusyFlags = false;
};

enum class PacketKind { netmail, listedInFlowFile };

// PACK (netmail: base.?ut) and PACKPKT (listed: base.pkt plus a "^" line
// in the flow file when the packet is new). A packet cut by a crash is cut
// back to its last whole message; a file that is no packet is set aside as
// ".bad" and a new packet started.
void packToOutbound(RunContext& run, const PackRequest& request, PacketKind kind);

// MAKEPKT's packed-message header, strings and first control lines.
bool writeNewPackedMessage(RunContext& run, const std::string& fromName,
                           const std::string& fromText, const std::string& toName,
                           const std::string& toText, const std::string& subject,
                           const std::string& area, FILE* packet);

struct NewPacketRequest {
  std::string fromName;
  std::string fromText;
  std::string toName;
  std::string toText;
  std::string subject;
  std::string area;
  std::string templateName;
  std::string destination;
  std::string origin;  // empty: the AKA towards the destination
  std::string password;
};

// MAKEPKT: a new one-message packet in pktOutbound.
void makePacket(RunContext& run, const NewPacketRequest& request);
