#include "RedactedUrl.h"

#include <QByteArray>
#include <QUrl>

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

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `text` with every "%" and two hex digits decoded; anything else stays as it is (Qt's own
// decoding turns "%" and two other characters into a byte too).
QByteArray percentDecoded(const QByteArray &text)
{
    QByteArray decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            decoded.append(char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            decoded.append(text[i]);
        }
    }
    return decoded;
}

// Whether another reader of the authority's kept part could find an "@" in it, or read it
// otherwise than as it stands.
bool unreadable(QStringView authority)
{
    for (const QChar c : authority) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return true;
    }
    // Each decoding that changes anything makes the text shorter.
    QByteArray text = authority.toLatin1();
    for (;;) {
        if (text.contains('@'))
            return true;
        const QByteArray decoded = percentDecoded(text);
        if (decoded == text)
            break;
        text = decoded;
    }
    for (const char c : text) {
        if (uchar(c) < 0x20 || uchar(c) > 0x7e)
            return true;
    }
    return false;
}

} // namespace

QString RedactedUrl::ofInvalid(const QString &url)
{
    return url.isEmpty() ? url : url.left(schemeLength(url)) + QStringLiteral("***");
}

QString RedactedUrl::of(const QString &url)
{
    if (url.isEmpty())
        return url;
    if (!QUrl(url).isValid())
        return ofInvalid(url);
    const Reading reading = read(url);
    const QString scheme = url.left(reading.authority);
    if (reading.certain) {
        const qsizetype kept = reading.lastAt < 0 ? reading.authority : reading.lastAt + 1;
        if (unreadable(QStringView(url).mid(kept, reading.authorityEnd - kept)))
            return ofInvalid(url);
        return scheme + addressWithoutParameters(url, kept);
    }
    // Neither the credentials nor the host can be told apart from the rest.
    const QString hidden = scheme + QStringLiteral("***");
    if (reading.queryBeforeLastAt)
        return hidden;
    return hidden + addressWithoutParameters(url, reading.authorityEnd);
}
