#include "UrlCredentials.h"

namespace {

struct Reading
{
    qsizetype authority = 0;      // where the authority starts: after "scheme://", else 0
    qsizetype lastAt = -1;        // the last "@" from there on; -1 when there is none
    bool certain = true;          // no "/", "?", "#" or "\" before that "@"
    qsizetype authorityEnd = 0;   // the first of those after that "@" (or after the start), else the end
};

bool delimiter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('\\');
}

// The length of a leading "scheme://", 0 when there is none.
qsizetype schemeLength(const QString &url)
{
    qsizetype i = 0;
    auto letter = [](QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); };
    if (url.isEmpty() || !letter(url.at(0)))
        return 0;
    while (i < url.size()
           && (letter(url.at(i)) || (url.at(i) >= QLatin1Char('0') && url.at(i) <= QLatin1Char('9'))
               || url.at(i) == QLatin1Char('+') || url.at(i) == QLatin1Char('-') || url.at(i) == QLatin1Char('.')))
        ++i;
    return url.mid(i, 3) == QLatin1String("://") ? i + 3 : 0;
}

Reading read(const QString &url)
{
    Reading reading;
    reading.authority = schemeLength(url);
    reading.lastAt = url.lastIndexOf(QLatin1Char('@'));
    if (reading.lastAt < reading.authority)
        reading.lastAt = -1;
    for (qsizetype i = reading.authority; i < reading.lastAt; ++i) {
        if (delimiter(url.at(i))) {
            reading.certain = false;
            break;
        }
    }
    reading.authorityEnd = url.size();
    for (qsizetype i = reading.lastAt < 0 ? reading.authority : reading.lastAt + 1; i < url.size(); ++i) {
        if (delimiter(url.at(i))) {
            reading.authorityEnd = i;
            break;
        }
    }
    return reading;
}

} // namespace

QString UrlCredentials::withoutCredentials(const QString &url)
{
    const Reading reading = read(url);
    if (reading.lastAt < 0)
        return url;
    return url.left(reading.authority) + url.mid(reading.lastAt + 1);
}

QString UrlCredentials::loggable(const QString &url)
{
    const Reading reading = read(url);
    if (reading.certain)
        return withoutCredentials(url);
    return url.left(reading.authority) + QStringLiteral("***") + url.mid(reading.authorityEnd);
}
