#include "outbound/packet.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/temp_dir.h"

namespace {
// 5 March 1998, 14:07:09 local time.
std::time_t march5th1998() {
  std::tm local{};
  local.tm_year = 98;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 7;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::string headerBytes(const FtnAddress& origin, const FtnAddress& destination,
                        const std::string& password) {
  TempDir dir;
  FILE* file = std::fopen(dir.file("p").c_str(), "wb");
  EXPECT_TRUE(writePacketHeader(origin, destination, password, file, march5th1998()));
  std::fclose(file);
  return dir.read("p");
}

std::string words(std::initializer_list<uint16_t> values) {
  std::string out;
  for (uint16_t v : values) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
  return out;
}
}  // namespace

TEST(PacketHeader, EveryFieldAtItsOffset) {
  std::string expected = words({17, 5, 1998, 2, 5, 14, 7, 9, 0, 2, 450, 5020}) +
                         std::string("\0\0", 2) + std::string("PASSWORD", 8) +
                         words({2, 1, 0, 0x0100}) + std::string("\0\0", 2) +
                         words({0x0001, 2, 1, 3, 9}) + std::string(4, '\0');
  EXPECT_EQ(headerBytes({2, 450, 17, 3}, {1, 5020, 5, 9}, "PASSWORD"), expected);
}

TEST(PacketHeader, PasswordFieldTakesEightCharactersAtMost) {
  const std::pair<std::string, std::string> cases[] = {
      {"", std::string(8, '\0')},
      {"abc", std::string("abc\0\0\0\0\0", 8)},
      {"ABCDEFGHIJ", "ABCDEFGH"},
  };
  for (const auto& [password, field] : cases)
    EXPECT_EQ(headerBytes({2, 450, 1, 0}, {2, 450, 2, 0}, password).substr(26, 8), field)
        << password;
}

TEST(ViaLine, DateTimeOffsetAndVersion) {
  EXPECT_EQ(viaLineText("2:450/17", "+3", march5th1998()),
            "\x01Via 2:450/17 @19980305.140709.UTC+3 Kelvane 3.06/i586-pc-linux-gnulibc1\r");
}
