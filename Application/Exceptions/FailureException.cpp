/*
 * Splits a failure description at each bar and stores one code and text pair per part, working
 * from the last part to the first.
 */
#include "FailureException.h"

#include "DebugTraceScope.h"
#include "FailureCodes.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

FailureException::FailureException(int code, const QString &description)
{
    if (code == 0 && description.isEmpty())
        return; // the empty failure that services start with: nothing to read or log

    ZSL_TRACE(FailureException);
    qDebug().noquote() << QStringLiteral("### actionFailed exception code: %1, message: %2 ###")
                              .arg(QString::number(code), description);

    // "(digits)text" as a whole part, any case, "." matching line feeds too.
    const QRegularExpression codedPart(
        QRegularExpression::anchoredPattern(QStringLiteral("\\(([0-9]+)\\)(.+)")),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

    const QStringList parts = description.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    int current = code;
    for (int i = int(parts.size()) - 1; i >= 0; --i) {
        // With code 7, "(21018)Text|Detail" gives 7 with "Detail" first, then 21018 with "Text",
        // each code mapped to the handler's. An empty description with a nonzero code still gives
        // one pair.
        const QString part = parts.at(i).trimmed();
        QString text = part;
        // The pattern needs text after the parenthesis, so a bare "(21018)" stays whole as text.
        const QRegularExpressionMatch match = codedPart.match(part);
        if (match.hasMatch()) {
            current = match.captured(1).toInt(); // 0 when it does not fit an int
            text = match.captured(2);
        }
        setData(FailureCodes::handlerCodeOfServiceLayerFailure(current), text, true);
        qDebug().noquote()
            << QStringLiteral("### actionFailed message line #%1, code: %2, message: %3 ###")
                   .arg(QString::number(i), QString::number(current), text);
        // The given code serves the last part only; earlier parts without a code count as unknown.
        current = FailureCodes::UnknownServiceLayerFailure;
    }
}

void FailureException::raise() const
{
    throw *this;
}
