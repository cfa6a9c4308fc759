// The commands of zslcli, loaded with the handler once the command line has been read (main.cpp):
// one operation per run, in a thread of its own, while the program's main thread shows what the
// handler reports and answers the service layer's questions.
#include "Console.h"
#include "Options.h"

#include "Containers/DlCheckVersion.h"
#include "PhoneInfo.h"
#include "ZslCallback.h"
#include "ZslHandler.h"

#include "LogSink.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMap>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <type_traits>

#include <unistd.h>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The operation of a command, run in the worker thread; `say` queues a line for the main thread.
// Returns whether it succeeded.
bool run(ZslHandler &handler, const Options &options, const std::function<void(const QString &)> &say,
         const std::atomic<int> &failures)
{
    const QString &command = options.command;
    if (command == QLatin1String("info")) {
        PhoneInfo info;
        if (!handler.getPhoneInfo(info))
            return false;
        say(QStringLiteral("Model:             %1").arg(info.modelName_));
        say(QStringLiteral("Firmware:          %1").arg(info.currentFirmwareVersion_));
        say(QStringLiteral("Update offered:    %1").arg(info.updateFirmwareVersion_.isEmpty() ? QStringLiteral("none")
                                                                                               : info.updateFirmwareVersion_));
        say(QStringLiteral("Connected:         %1").arg(yesNo(info.connected_)));
        return true;
    }
    if (command == QLatin1String("update")) {
        say(QStringLiteral("Updating the firmware of the phone %1.").arg(options.arguments.first()));
        if (!handler.updatePhone(options.arguments.first()))
            return false;
        say(QStringLiteral("Firmware update finished."));
        return true;
    }
    if (command == QLatin1String("keeps-data")) {
        QMap<QString, bool> imeis;
        for (const QString &imei : options.arguments)
            imeis.insert(imei, false);
        const int before = failures.load();
        handler.getUdpSupportInfo(imeis); // reports a failure only through the exception signal
        if (failures.load() != before)
            return false;
        for (auto it = imeis.cbegin(); it != imeis.cend(); ++it)
            say(QStringLiteral("%1: %2").arg(it.key(), it.value() ? QStringLiteral("keeps its user data over an update")
                                                                 : QStringLiteral("does not keep its user data")));
        return true;
    }
    if (command == QLatin1String("check")) {
        DlCheckVersion version;
        if (!handler.checkVersion(version))
            return false;
        if (version.newerVersionAvailable_ == 0) {
            say(QStringLiteral("The service layer is up to date."));
        } else {
            say(QStringLiteral("A newer service layer is available: version %1 (package %2, %3).")
                    .arg(version.installPacketVersion_)
                    .arg(version.installPacketId_)
                    .arg(Console::size(version.installPacketSize_)));
            if (!version.installPacketDescription_.isEmpty())
                say(QStringLiteral("  ") + version.installPacketDescription_);
        }
        return true;
    }
    if (command == QLatin1String("download") || command == QLatin1String("firmware")) {
        const bool firmware = command == QLatin1String("firmware");
        const bool downloaded = firmware ? handler.downloadFirmware(options.arguments.first()) : handler.downloadZsl();
        if (!downloaded)
            return false;
        say(firmware ? QStringLiteral("Firmware downloaded.") : QStringLiteral("Service layer downloaded."));
        return true;
    }
    if (command == QLatin1String("install")) {
        bool ok = false;
        const long packet = options.arguments.first().toLong(&ok);
        if (!ok) {
            say(QStringLiteral("Not a packet id: ") + options.arguments.first());
            return false;
        }
        if (!handler.installZsl(packet))
            return false;
        say(QStringLiteral("Installation finished."));
        return true;
    }
    // addresses
    QString zol;
    QString dorva;
    const bool both = handler.getNetworkAddresses(zol, dorva);
    say(QStringLiteral("Zol address:       %1").arg(zol.isEmpty() ? QStringLiteral("none") : zol));
    say(QStringLiteral("Dorva address:     %1").arg(dorva.isEmpty() ? QStringLiteral("none") : dorva));
    return both;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int zslcliRunCommand(const Options &options)
{
    static_assert(std::is_same_v<decltype(&zslcliRunCommand), RunCommand>);
    // The handler also writes the service layer's failure texts to Qt's debug output; this
    // program prints each failure itself.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Unless the log went to the terminal, where its lines are above.
    const auto sayWhereTheLogIs = [](Console &console) {
        const QString log = LogSink::fileName();
        if (!log.isEmpty())
            console.say(QStringLiteral("The handler's log is in %1").arg(log));
    };

    Console console(!options.plain && ::isatty(STDOUT_FILENO) == 1, options.answers);
    // The operation cannot be called off; it is left to the service layer's own time-out.
    QObject::connect(&console, &Console::givenAnswerNotOffered, &console, [&] {
        sayWhereTheLogIs(console);
        std::fflush(stdout);
        std::_Exit(Failed);
    });
    const ZslCallback *callback = ZslHandler::getCallback();
    // Queued: the signals come from the handler's threads, and only this thread prints.
    QObject::connect(callback, &ZslCallback::updateProgress, &console, &Console::updateProgress, Qt::QueuedConnection);
    QObject::connect(callback, &ZslCallback::updateDlProgress, &console, &Console::updateDlProgress, Qt::QueuedConnection);
    QObject::connect(callback, &ZslCallback::userInteractionRequest, &console, &Console::userInteractionRequest,
                     Qt::QueuedConnection);
    QObject::connect(callback, &ZslCallback::exceptionSignal, &console, &Console::exception, Qt::QueuedConnection);
    QObject::connect(callback, &ZslCallback::downloadStartedSignal, &console, &Console::downloadStarted,
                     Qt::QueuedConnection);
    QObject::connect(callback, &ZslCallback::installationStartedSignal, &console, &Console::installationStarted,
                     Qt::QueuedConnection);
    std::atomic<int> failures {0};
    QObject::connect(callback, &ZslCallback::exceptionSignal, &console, [&failures] { ++failures; }, Qt::DirectConnection);
    const bool download = options.command == QLatin1String("download") || options.command == QLatin1String("firmware");
    if (download)
        console.cancelOnInterrupt();

    int status = Done;
    const auto say = [&console](const QString &line) {
        QMetaObject::invokeMethod(&console, [&console, line] { console.say(line); }, Qt::QueuedConnection);
    };
    std::thread worker([&] {
        int result = Done;
        ZslHandler::setLanguage(options.language);
        ZslHandler *handler = ZslHandler::requestInstance();
        if (!handler) {
            result = NotStarted;
        } else {
            result = run(*handler, options, say, failures) ? Done : Failed;
            ZslHandler::releaseInstance();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&status, result] {
            status = result;
            QCoreApplication::quit();
        }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    worker.join();

    // What is still queued (the last lines, a late failure) comes before the verdict.
    QCoreApplication::processEvents();
    for (const ZsuException &failure : console.failures())
        console.sayFailure(failure);
    if (status == NotStarted)
        console.say(QStringLiteral("The phone-service handler could not start."));
    if (status == Failed && download && console.cancelRequested() && console.failures().isEmpty()) {
        console.say(QStringLiteral("Download cancelled."));
        status = Cancelled;
    } else if (status == Failed && console.failures().isEmpty()) {
        console.say(QStringLiteral("The operation did not succeed."));
    }
    if (status == Failed || status == NotStarted)
        sayWhereTheLogIs(console);
    return status;
}
