// Builds Type-2 packets for tests and takes written ones apart.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "outbound/packet.h"

struct PackedMessage {
  PackedMessageHeader header{};
  std::string dateTime;
  std::string toName;
  std::string fromName;
  std::string subject;
  std::string text;  // without its NUL

  PackedMessage() {
    std::memset(&header, 0, sizeof header);
    header.messageType = 2;
  }

  std::string bytes() const {
    std::string out(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string* s : {&dateTime, &toName, &fromName, &subject, &text}) {
      out += *s;
      out += '\0';
    }
    return out;
  }
};

// Private netmail from Ann at 2:450/10 to Bob at 2:450/1.
inline PackedMessage packedNetmail(const std::string& subject, const std::string& text) {
  PackedMessage m;
  m.header.origNode = 10;
  m.header.destNode = 1;
  m.header.origNet = 450;
  m.header.destNet = 450;
  m.header.attribute = 0x0001;
  m.dateTime = "05 Mar 98  07:08:09";
  m.toName = "Bob";
  m.fromName = "Ann";
  m.subject = subject;
  m.text = text;
  return m;
}

// A packet with a header of the type, the messages and the closing word.
inline std::string packetBytes(const std::vector<PackedMessage>& messages, uint16_t type = 2) {
  PacketHeader header;
  std::memset(&header, 0, sizeof header);
  header.packetType = type;
  std::string out(reinterpret_cast<const char*>(&header), sizeof header);
  for (const PackedMessage& m : messages) out += m.bytes();
  return out + std::string(2, '\0');
}

struct ParsedPacket {
  PacketHeader header{};
  std::vector<PackedMessage> messages;
  std::string rest;  // what follows the last message: the closing word alone when sound
};

// Splits a packet written by the tracker; the date is its fixed 20 bytes.
inline ParsedPacket parsePacket(const std::string& bytes) {
  ParsedPacket packet;
  if (bytes.size() < sizeof packet.header) {
    packet.rest = bytes;
    return packet;
  }
  std::memcpy(&packet.header, bytes.data(), sizeof packet.header);
  size_t pos = sizeof packet.header;
  auto string = [&](std::string& out) {
    size_t nul = bytes.find('\0', pos);
    if (nul == std::string::npos) nul = bytes.size();
    out = bytes.substr(pos, nul - pos);
    pos = std::min(nul + 1, bytes.size());
  };
  while (bytes.size() - pos >= sizeof(PackedMessageHeader) && bytes[pos] == 2 &&
         bytes[pos + 1] == 0) {
    PackedMessage m;
    std::memcpy(&m.header, bytes.data() + pos, sizeof m.header);
    pos += sizeof m.header;
    m.dateTime = bytes.substr(pos, 20);
    pos += 20;
    string(m.toName);
    string(m.fromName);
    string(m.subject);
    string(m.text);
    packet.messages.push_back(m);
  }
  packet.rest = bytes.substr(pos);
  return packet;
}
