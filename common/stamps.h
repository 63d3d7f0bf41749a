// Local date and time stamps and the small date texts built from them.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct TimeStamp {
  uint8_t minute = 0;
  uint8_t hour = 0;
  uint8_t hundredths = 0;  // always 0
  uint8_t second = 0;
};

struct DateStamp {
  int32_t year = 0;  // full year
  uint8_t day = 0;
  uint8_t month = 0;  // 1..12
};

void getTimeStamp(TimeStamp& stamp);
void getDateStamp(DateStamp& stamp);
TimeStamp timeStampOf(std::time_t when);
DateStamp dateStampOf(std::time_t when);

// "Jan".."Dec" for 1..12, "" otherwise.
std::string monthName(int month);

// The year's decimal digits after the first two: 1998 -> 98, 2005 -> 5.
int twoDigitYear(int32_t year);
