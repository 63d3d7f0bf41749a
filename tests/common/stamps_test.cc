/*
 * Pins down month names, two-digit years and local date and time stamps, including what months
 * outside 1 to 12 give.
 */
#include "common/stamps.h"

#include <gtest/gtest.h>

TEST(Stamps, MonthNamesAndTwoDigitYears) {
  EXPECT_EQ(monthName(1), "Jan");
  EXPECT_EQ(monthName(12), "Dec");
  EXPECT_EQ(monthName(0), "");
  EXPECT_EQ(monthName(13), "");
  EXPECT_EQ(twoDigitYear(1998), 98);
  EXPECT_EQ(twoDigitYear(1999), 99);
  EXPECT_EQ(twoDigitYear(2000), 0);
  EXPECT_EQ(twoDigitYear(2005), 5);
  EXPECT_EQ(twoDigitYear(2013), 13);
  // Year 7 gives 0, not 7, so this is no plain remainder by 100.
  EXPECT_EQ(twoDigitYear(7), 0);
}

TEST(Stamps, LocalDateAndTime) {
  // Stamps are in local time, so the zone is fixed first; tzset makes the change take effect.
  setenv("TZ", "UTC", 1);
  tzset();
  std::time_t march = 889081689;  // 1998-03-05 07:08:09 UTC
  DateStamp date = dateStampOf(march);
  EXPECT_EQ(date.year, 1998);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 5);
  TimeStamp time = timeStampOf(march);
  EXPECT_EQ(time.hour, 7);
  EXPECT_EQ(time.minute, 8);
  EXPECT_EQ(time.second, 9);
  EXPECT_EQ(time.hundredths, 0);
  EXPECT_EQ(dateStampOf(1702598400).month, 12);  // 2023-12-15
}
