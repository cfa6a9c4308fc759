#pragma once
// The one check of which URLs lie on the loopback interface, shared by the handler (the service
// URLs it calls with the service-layer credentials) and the emulator (the callback URLs it is
// given): plain "http://" (any letter case), then 127.x.y.z, "localhost" or "[::1]", an optional
// port from 1 to 65535, and an optional path of printable characters; nothing else. The host
// ends where gSOAP's own URL parsing ends it (at ':' or '/'), so what is checked is what a call
// connects to.
#include <QString>

#include <optional>

struct LoopbackHttpUrl
{
    QString host; ///< as written: "localhost" (any letter case), "127.x.y.z" or "[::1]"
    int port = 0; ///< 0 when the URL names none
    QString path; ///< from the first '/' after the host on; empty when there is none

    /// The parts of `url`, or nothing when it is not such a URL.
    static std::optional<LoopbackHttpUrl> parse(const QString &url);

    bool isLocalhost() const { return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0; }
};
