// Builds stored-message files for tests.
#pragma once
#include <cstring>
#include <string>

#include "common/fields.h"
#include "message/stored_message.h"

// Builds the bytes of a stored message in memory from a zeroed header and a text that grows in
// call order. The setters return the fixture itself, so calls can be chained. bytes() copies
// header and text and adds the NUL that ends the text, without changing the fixture.
struct MessageFixture {
  StoredMessageHeader header{};
  std::string text;  // written after the header as it stands

  // bytes() copies the header raw, so any padding in it must be zero as well.
  MessageFixture() { std::memset(&header, 0, sizeof header); }
  MessageFixture& from(const char* name, uint16_t net, uint16_t node) {
    setFieldText(header.fromUserName, name);
    header.origNet = net;
    header.origNode = node;
    return *this;
  }
  MessageFixture& to(const char* name, uint16_t net, uint16_t node) {
    setFieldText(header.toUserName, name);
    header.destNet = net;
    header.destNode = node;
    return *this;
  }
  MessageFixture& subject(const char* text) {
    setFieldText(header.subject, text);
    return *this;
  }
  MessageFixture& attribute(uint16_t bits) {
    header.attribute = bits;
    return *this;
  }
  // A control line: "\x01" + line + "\r".
  MessageFixture& kludge(const std::string& line) {
    text += "\x01" + line + "\r";
    return *this;
  }
  MessageFixture& line(const std::string& body) {
    text += body + "\r";
    return *this;
  }
  std::string bytes() const {
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + text + '\0';
  }
};
