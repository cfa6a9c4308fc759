#include "FaultChecks.h"

#include "LogCapture.h"
#include "ZslCallback.h"

#include "Containers/DlProgressReport.h"
#include "Containers/ProgressReport.h"

#include <QDir>
#include <QJsonArray>

#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace FaultChecks {

QString tokenOf(const QString &callbackUrl)
{
    return callbackUrl.section(QLatin1Char('/'), 3, 3);
}

QStringList callbackTokens(const std::function<QList<QJsonObject>(const QString &operation)> &requests)
{
    QStringList tokens;
    for (const QJsonObject &login : requests(QStringLiteral("omsimodule20:login")))
        tokens.append(tokenOf(
            login.value("args").toObject().value("sessionParameters").toObject().value("clientWebServiceURL").toString()));
    for (const QString &operation : {QStringLiteral("dwn1:Login2"), QStringLiteral("dwn1:GetUserGroups")}) {
        for (const QJsonObject &request : requests(operation))
            tokens.append(tokenOf(request.value("args").toObject().value("CallbackUrl").toString()));
    }
    return tokens;
}

QStringList leakedLines(const LogCapture &log, const QStringList &tokens, const QStringList &more)
{
    return log.linesHolding(QStringList{DefaultUser, DefaultPassword} + tokens + more);
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool acceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

ProgressHeard::ProgressHeard(ZslCallback *callback)
{
    connect(callback, &ZslCallback::updateProgress, this, [this](const ProgressReport &report) {
        QMutexLocker locker(&mutex_);
        progress_.append(report.totalActionProgress_);
    }, Qt::DirectConnection);
    connect(callback, &ZslCallback::updateDlProgress, this, [this](const DlProgressReport &report) {
        QMutexLocker locker(&mutex_);
        progress_.append(int(report.downloadedSize_));
    }, Qt::DirectConnection);
}

QList<int> ProgressHeard::all() const
{
    QMutexLocker locker(&mutex_);
    return progress_;
}

QList<int> ProgressHeard::take()
{
    QMutexLocker locker(&mutex_);
    return std::exchange(progress_, {});
}

} // namespace FaultChecks
