#pragma once

// Printed in banners and written into tear, origin and Via lines.
inline constexpr const char* kTrackerVersion = "3.06/i586-pc-linux-gnulibc1";
