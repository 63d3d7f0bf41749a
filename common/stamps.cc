/*
 * Turns a time into local date and time stamps and small date texts. A date and a time that must
 * agree need one time_t given to both timeStampOf and dateStampOf, since getTimeStamp and
 * getDateStamp each read the clock.
 */
#include "common/stamps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static std::tm localTimeOf(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

TimeStamp timeStampOf(std::time_t when) {
  std::tm local = localTimeOf(when);
  TimeStamp stamp;
  stamp.minute = static_cast<uint8_t>(local.tm_min);
  stamp.hour = static_cast<uint8_t>(local.tm_hour);
  stamp.second = static_cast<uint8_t>(local.tm_sec);
  return stamp;
}

DateStamp dateStampOf(std::time_t when) {
  std::tm local = localTimeOf(when);
  DateStamp stamp;
  // tm_year counts from 1900 and tm_mon from 0: 98 and 0 become 1998 and 1.
  stamp.year = local.tm_year + 1900;
  stamp.day = static_cast<uint8_t>(local.tm_mday);
  stamp.month = static_cast<uint8_t>(local.tm_mon + 1);
  return stamp;
}

void getTimeStamp(TimeStamp& stamp) { stamp = timeStampOf(std::time(nullptr)); }
void getDateStamp(DateStamp& stamp) { stamp = dateStampOf(std::time(nullptr)); }

std::string monthName(int month) {
  static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

int twoDigitYear(int32_t year) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(year));
  // Digits are dropped from the front: 12005 gives 5 from "005", and 99, with two digits, gives 0.
  return std::strlen(digits) > 2 ? std::atoi(digits + 2) : 0;
}
