#include "ServiceLayerUnderTest.h"

#include "PortManagerProxy.h"
#include "TestClient.h"
#include "ZslServiceNames.h"

#include "soapZerloServiceLayerRoot1Proxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

std::unique_ptr<ServiceLayerUnderTest> ServiceLayerUnderTest::make(bool hostProcess)
{
    if (hostProcess)
        return std::make_unique<HostProcessServiceLayer>();
    return std::make_unique<InProcessServiceLayer>();
}

int ServiceLayerUnderTest::leasePort()
{
    try {
        PortManagerProxy ports(serviceUrl(ZslServiceNames::PortManager));
        return ports.getPort();
    } catch (...) {
        return 0;
    }
}

QList<QJsonObject> ServiceLayerUnderTest::recordsOf(const QString &kind, const QString &operation) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &record : records()) {
        if (record.value("kind").toString() == kind
            && (operation.isEmpty() || record.value("operation").toString() == operation))
            found.append(record);
    }
    return found;
}

bool ServiceLayerUnderTest::waitFor(const QString &kind, const QString &operation, int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (recordsOf(kind, operation).size() < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool InProcessServiceLayer::start(const QByteArray &scenario)
{
    QString error;
    // The record file, as the host program's, holds a request once it has been answered.
    if (!emulator_.setScenario(scenario, &error) || !emulator_.setRecordFile(dir_.filePath(QStringLiteral("record.jsonl")), &error)
        || !emulator_.start(&error)) {
        qWarning("emulator: %s", qPrintable(error));
        return false;
    }
    return true;
}

QString InProcessServiceLayer::serviceUrl(const char *namespaceUri)
{
    return emulator_.serviceUrl(QString::fromLatin1(namespaceUri));
}

QList<QJsonObject> InProcessServiceLayer::records() const
{
    QList<QJsonObject> records;
    ServiceLayerEmulator::readRecordFile(dir_.filePath(QStringLiteral("record.jsonl")), &records);
    return records;
}

bool InProcessServiceLayer::wasKilled()
{
    return !recordsOf(QStringLiteral("event")).isEmpty() || !emulator_.isRunning();
}

HostProcessServiceLayer::~HostProcessServiceLayer()
{
    if (host_.state() != QProcess::NotRunning) {
        host_.kill();
        host_.waitForFinished(10000);
    }
}

bool HostProcessServiceLayer::start(const QByteArray &scenario)
{
    QFile file(dir_.filePath(QStringLiteral("scenario.json")));
    if (!dir_.isValid() || !file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size()) {
        qWarning("cannot write the scenario");
        return false;
    }
    file.close();
    host_.setProgram(QStringLiteral(ZSL_STANDIN_DIR "/zsl_host_process.exe"));
    host_.setArguments({QStringLiteral("--scenario"), file.fileName(), QStringLiteral("--record"),
                        dir_.filePath(QStringLiteral("record.jsonl"))});
    host_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host_.start();
    if (!host_.waitForStarted(10000)) {
        qWarning("the host program does not start");
        return false;
    }
    QByteArray line;
    while (!line.contains('\n')) {
        if (!host_.waitForReadyRead(20000)) {
            qWarning("the host program does not serve");
            return false;
        }
        line += host_.readAllStandardOutput();
    }
    const qsizetype at = line.indexOf("http://");
    rootUrl_ = at < 0 ? QString() : QString::fromUtf8(line.mid(at).trimmed());
    return !rootUrl_.isEmpty();
}

QString HostProcessServiceLayer::serviceUrl(const char *namespaceUri)
{
    TestClient<ZerloServiceLayerRoot1Proxy> root(rootUrl_);
    std::string url;
    const int status = root.GetService(namespaceUri, url);
    root.destroy();
    return status == SOAP_OK ? QString::fromStdString(url) : QString();
}

QList<QJsonObject> HostProcessServiceLayer::records() const
{
    QList<QJsonObject> records;
    ServiceLayerEmulator::readRecordFile(dir_.filePath(QStringLiteral("record.jsonl")), &records);
    return records;
}

void HostProcessServiceLayer::end()
{
    if (host_.state() != QProcess::NotRunning)
        ::kill(pid_t(host_.processId()), SIGKILL);
    host_.waitForFinished(10000);
}

bool HostProcessServiceLayer::wasKilled()
{
    if (host_.state() != QProcess::NotRunning && !host_.waitForFinished(10000))
        return false;
    return host_.exitStatus() == QProcess::CrashExit && host_.exitCode() == SIGKILL;
}
