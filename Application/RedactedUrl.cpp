#include "RedactedUrl.h"

namespace {

struct Reading
{
    qsizetype authority = 0;          // where the authority starts: after "scheme://", else 0
    qsizetype lastAt = -1;            // the last "@" from there on; -1 when there is none
    bool certain = true;              // no "/", "?", "#" or "\" before that "@"
    bool queryBeforeLastAt = false;   // a "?" or "#" before that "@": a parser may read on as query or fragment
    qsizetype authorityEnd = 0;       // the first of those after that "@" (or after the start), else the end
};

bool delimiter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('\\');
}

bool queryOrFragment(QChar c)
{
    return c == QLatin1Char('?') || c == QLatin1Char('#');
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
        if (delimiter(url.at(i)))
            reading.certain = false;
        if (queryOrFragment(url.at(i))) {
            reading.queryBeforeLastAt = true;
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

// The address from `from` on, up to the first "?" or "#", without the parameters after ";".
QString addressWithoutParameters(const QString &url, qsizetype from)
{
    QString kept;
    kept.reserve(url.size() - from);
    bool inParameters = false;
    for (qsizetype i = from; i < url.size(); ++i) {
        const QChar c = url.at(i);
        if (queryOrFragment(c))
            break;
        if (c == QLatin1Char(';'))
            inParameters = true;
        else if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            inParameters = false;
        if (!inParameters)
            kept.append(c);
    }
    return kept;
}

} // namespace

QString RedactedUrl::of(const QString &url)
{
    const Reading reading = read(url);
    const QString scheme = url.left(reading.authority);
    if (reading.certain)
        return scheme + addressWithoutParameters(url, reading.lastAt < 0 ? reading.authority : reading.lastAt + 1);
    // Neither the credentials nor the host can be told apart from the rest.
    const QString hidden = scheme + QStringLiteral("***");
    if (reading.queryBeforeLastAt)
        return hidden;
    return hidden + addressWithoutParameters(url, reading.authorityEnd);
}
