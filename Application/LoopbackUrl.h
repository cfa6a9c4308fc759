#pragma once
// Which service URLs the handler talks to: plain http on the loopback interface only. The service
// layer runs on this machine, and the handler sends it the service-layer credentials with every
// call, so a URL anywhere else (given by a confused or impostor root service) is refused.
#include "stdsoap2.h"

#include <QString>

class LoopbackUrl
{
public:
    /// The status a call reports when its URL is refused: as for a peer that cannot be reached.
    static constexpr int RefusedStatus = SOAP_TCP_ERROR;

    /// "http://" (any letter case), then 127.x.y.z, "localhost" or "[::1]", an optional port
    /// from 1 to 65535, and an optional path of printable characters; nothing else. The check
    /// is the one the emulator makes of its callback URLs (LoopbackHttpUrl).
    static bool isLoopbackHttp(const QString &url);
};
