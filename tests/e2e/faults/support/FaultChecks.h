#pragma once
// What the fault tests check after each fault, in one place: that no log line holds a secret (the
// service-layer credentials, the token of a callback URL the handler gave out, the user's own
// words), and that nothing of the handler is left behind (threads, listening ports).
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class LogCapture;
class ZslCallback;

namespace FaultChecks {

/// The stand-in installation's service-layer credentials, which the emulator expects too.
inline const QString DefaultUser = QStringLiteral("Ganvel_Tropik_Wumse_Haldyro");
inline const QString DefaultPassword = QStringLiteral("Brimwell_Fodex_Quarnig_Tzylo");

/// How long a request of these tests waits for its answer at most (through the in-process test
/// seam, ServiceWaits): far beyond the few seconds in which a request sees a service layer gone,
/// far below CTest's time-out, so that a request that is not told fails its own row.
constexpr unsigned long RequestPatienceMs = 15000;
/// The wait of a request whose answer never comes from a service layer that stays: a little
/// longer than the first look at it.
constexpr unsigned long NoAnswerWaitMs = 3000;

/// The token in a callback URL "http://localhost:<port>/<token>/".
QString tokenOf(const QString &callbackUrl);

/// The tokens of every callback URL the handler gave the service layer (at the OMSI login, the
/// download manager's login and its user-group request), from the service layer's record:
/// `requests` gives the requests of one operation.
QStringList callbackTokens(const std::function<QList<QJsonObject>(const QString &operation)> &requests);

/// The lines of `log` that hold the credentials, one of `tokens` or one of `more`.
QStringList leakedLines(const LogCapture &log, const QStringList &tokens, const QStringList &more = {});

/// The threads of this process.
int threadCount();

/// Whether something accepts connections on 127.0.0.1:port.
bool acceptsConnections(int port);

/// The progress the host hears through the callback object, from whatever thread, in order: the
/// total of each update progress report and the downloaded size of each download progress report.
class ProgressHeard : public QObject
{
public:
    explicit ProgressHeard(ZslCallback *callback);
    QList<int> all() const;
    /// All so far, forgotten.
    QList<int> take();

private:
    mutable QMutex mutex_;
    QList<int> progress_;
};

} // namespace FaultChecks
