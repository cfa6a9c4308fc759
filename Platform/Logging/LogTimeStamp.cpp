#include "LogTimeStamp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The TZ value that a cached text was made under; a longer value is compared by its start and
// its address.
constexpr std::size_t ZoneCopyBytes = 128;

// Plain storage: usable by a log call made while the thread's other thread-locals are destroyed.
struct SecondText
{
    bool valid;
    time_t second;
    bool zoneSet;
    const char *zoneAddress;
    char zone[ZoneCopyBytes];
    std::size_t length;
    char text[LogTimeStamp::MaxLength]; // "yyyy-MM-dd HH:mm:ss."
};
thread_local SecondText t_second;

bool sameZone(const SecondText &cached, const char *zone)
{
    if (!zone)
        return !cached.zoneSet;
    if (!cached.zoneSet)
        return false;
    const std::size_t length = strnlen(zone, ZoneCopyBytes);
    if (length == ZoneCopyBytes)
        return zone == cached.zoneAddress && std::memcmp(zone, cached.zone, ZoneCopyBytes) == 0;
    return std::memcmp(zone, cached.zone, length + 1) == 0;
}

void remember(SecondText &cached, const char *zone)
{
    cached.zoneSet = zone != nullptr;
    cached.zoneAddress = zone;
    if (zone) {
        const std::size_t length = strnlen(zone, ZoneCopyBytes);
        std::memcpy(cached.zone, zone, length < ZoneCopyBytes ? length + 1 : ZoneCopyBytes);
    }
}

} // namespace

std::size_t LogTimeStamp::write(const timespec &moment, char *out)
{
    SecondText &cached = t_second;
    const char *const zone = std::getenv("TZ");
    if (!cached.valid || cached.second != moment.tv_sec || !sameZone(cached, zone)) {
        // Reads TZ and the zone's rules again; localtime_r alone would keep the first ones.
        tzset();
        tm local {};
        const time_t second = moment.tv_sec;
        cached.valid = localtime_r(&second, &local) != nullptr;
        const int written = std::snprintf(cached.text, sizeof cached.text, "%04d-%02d-%02d %02d:%02d:%02d.",
                                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                          local.tm_min, local.tm_sec);
        cached.valid = cached.valid && written > 0 && std::size_t(written) + 3 <= sizeof cached.text;
        cached.length = cached.valid ? std::size_t(written) : 0;
        cached.second = second;
        remember(cached, zone);
    }
    std::memcpy(out, cached.text, cached.length);
    const long millisecond = moment.tv_nsec / 1000000;
    out[cached.length] = char('0' + millisecond / 100);
    out[cached.length + 1] = char('0' + millisecond / 10 % 10);
    out[cached.length + 2] = char('0' + millisecond % 10);
    return cached.length + 3;
}
