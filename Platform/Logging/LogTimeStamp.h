#pragma once
// The time field of a log line: the local time as "yyyy-MM-dd HH:mm:ss.zzz".
//
// Turning a moment into local time means asking the C library for the time zone, and with TZ
// unset that reads the system's zone file again each time. A thread therefore keeps the stamp's
// text up to the second, made for one second of the clock, and makes it again only for another
// second or once the TZ variable has changed; everything else is the milliseconds. A change of
// the system's zone file shows from the next second on. Any change of the zone's offset (summer
// time included) falls on a whole second, so a text made for one second is right for all of it.
#include <cstddef>
#include <ctime>

namespace LogTimeStamp {

/// Room for any stamp (23 characters in the years 1000 to 9999).
inline constexpr std::size_t MaxLength = 40;

/// Writes the stamp of `moment` (a reading of CLOCK_REALTIME) to out, which holds MaxLength
/// characters, without a terminating zero; returns its length.
std::size_t write(const timespec &moment, char *out);

} // namespace LogTimeStamp
