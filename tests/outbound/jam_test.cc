#include "outbound/jam.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(JamTime, FirstOfMarch2000) { EXPECT_EQ(jamTimeOf(2000, 3, 1, 0, 0, 0), 951868800u); }

// The every-fourth-year rule agrees with the calendar from 1970 to 2099.
TEST(JamTime, AgreesWithTheCalendarThrough2099) {
  const int dates[][6] = {{1970, 1, 1, 0, 0, 0},   {1972, 2, 29, 23, 59, 59},
                          {1972, 3, 1, 0, 0, 0},   {1999, 12, 31, 12, 30, 1},
                          {2000, 2, 29, 6, 0, 0},  {2024, 7, 15, 8, 9, 10},
                          {2038, 1, 19, 3, 14, 8}, {2099, 12, 31, 23, 59, 59}};
  for (const auto& d : dates) {
    std::tm calendar{};
    calendar.tm_year = d[0] - 1900;
    calendar.tm_mon = d[1] - 1;
    calendar.tm_mday = d[2];
    calendar.tm_hour = d[3];
    calendar.tm_min = d[4];
    calendar.tm_sec = d[5];
    EXPECT_EQ(jamTimeOf(d[0], d[1], d[2], d[3], d[4], d[5]),
              static_cast<uint32_t>(timegm(&calendar)))
        << d[0] << "-" << d[1] << "-" << d[2];
  }
}
