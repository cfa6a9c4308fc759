#include "LoopbackHttpUrl.h"

#include <QRegularExpression>

std::optional<LoopbackHttpUrl> LoopbackHttpUrl::parse(const QString &url)
{
    // Anchored as a whole: "$" alone would let a trailing line feed through.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(
            QStringLiteral("http://(localhost|127\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})|\\[::1\\])"
                           "(?::(\\d{1,5}))?(/[!-~]*)?")),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    for (int octet = 2; octet <= 4; ++octet)
        if (match.hasCaptured(octet) && match.captured(octet).toInt() > 255)
            return std::nullopt;
    LoopbackHttpUrl parts;
    parts.host = match.captured(1);
    if (match.hasCaptured(5)) {
        parts.port = match.captured(5).toInt();
        if (parts.port < 1 || parts.port > 65535)
            return std::nullopt;
    }
    parts.path = match.captured(6);
    return parts;
}
