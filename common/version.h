#pragma once

// Printed in banners and written into tear, origin and Via lines.
inline constexpr const char* kTrackerVersion = "3.06/i586-pc-linux-gnulibc1";

// Follows the version in the tear and origin lines of what the tracker writes.
inline constexpr const char* kClosingCredit = " netmail tracker";
