// The commands of zslcli, loaded with the handler once the command line has been read (main.cpp):
// one operation per run, in a thread of its own, while the program's main thread shows what the
// handler reports and answers the service layer's questions.
#include "CommandTable.h"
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iterator>
#include <thread>
#include <type_traits>

#include <unistd.h>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// What a command's operation has to work with, in the worker thread; `say` queues a line for
// the main thread.
struct Command
{
    ZslHandler &handler;
    const Options &options;
    const std::function<void(const QString &)> &say;
    const std::atomic<int> &failures;
};

// The operations of the commands (CommandTable.h). Each returns whether it succeeded.

bool info(const Command &command)
{
    PhoneInfo phone;
    if (!command.handler.getPhoneInfo(phone))
        return false;
    command.say(QStringLiteral("Model:             %1").arg(phone.modelName_));
    command.say(QStringLiteral("Firmware:          %1").arg(phone.currentFirmwareVersion_));
    command.say(QStringLiteral("Update offered:    %1").arg(phone.updateFirmwareVersion_.isEmpty() ? QStringLiteral("none")
                                                                                                   : phone.updateFirmwareVersion_));
    command.say(QStringLiteral("Connected:         %1").arg(yesNo(phone.connected_)));
    return true;
}

bool update(const Command &command)
{
    const QString &imei = command.options.arguments.first();
    command.say(QStringLiteral("Updating the firmware of the phone %1.").arg(imei));
    if (!command.handler.updatePhone(imei))
        return false;
    command.say(QStringLiteral("Firmware update finished."));
    return true;
}

bool keepsData(const Command &command)
{
    QMap<QString, bool> imeis;
    for (const QString &imei : command.options.arguments)
        imeis.insert(imei, false);
    const int before = command.failures.load();
    command.handler.getUdpSupportInfo(imeis); // reports a failure only through the exception signal
    if (command.failures.load() != before)
        return false;
    for (auto it = imeis.cbegin(); it != imeis.cend(); ++it)
        command.say(QStringLiteral("%1: %2").arg(it.key(), it.value() ? QStringLiteral("keeps its user data over an update")
                                                                     : QStringLiteral("does not keep its user data")));
    return true;
}

bool check(const Command &command)
{
    DlCheckVersion version;
    if (!command.handler.checkVersion(version))
        return false;
    if (version.newerVersionAvailable_ == 0) {
        command.say(QStringLiteral("The service layer is up to date."));
    } else {
        command.say(QStringLiteral("A newer service layer is available: version %1 (package %2, %3).")
                        .arg(version.installPacketVersion_)
                        .arg(version.installPacketId_)
                        .arg(Console::size(version.installPacketSize_)));
        if (!version.installPacketDescription_.isEmpty())
            command.say(QStringLiteral("  ") + version.installPacketDescription_);
    }
    return true;
}

bool download(const Command &command)
{
    if (!command.handler.downloadZsl())
        return false;
    command.say(QStringLiteral("Service layer downloaded."));
    return true;
}

bool install(const Command &command)
{
    const QString &argument = command.options.arguments.first();
    bool ok = false;
    const long packet = argument.toLong(&ok);
    if (!ok) {
        command.say(QStringLiteral("Not a packet id: ") + argument);
        return false;
    }
    if (!command.handler.installZsl(packet))
        return false;
    command.say(QStringLiteral("Installation finished."));
    return true;
}

bool firmware(const Command &command)
{
    if (!command.handler.downloadFirmware(command.options.arguments.first()))
        return false;
    command.say(QStringLiteral("Firmware downloaded."));
    return true;
}

bool addresses(const Command &command)
{
    QString zol;
    QString dorva;
    const bool both = command.handler.getNetworkAddresses(zol, dorva);
    command.say(QStringLiteral("Zol address:       %1").arg(zol.isEmpty() ? QStringLiteral("none") : zol));
    command.say(QStringLiteral("Dorva address:     %1").arg(dorva.isEmpty() ? QStringLiteral("none") : dorva));
    return both;
}

struct Operation
{
    const char *name;
    bool (*run)(const Command &);
    bool cancels; // on Ctrl-C
};

#define ZSLCLI_COMMAND_OPERATION(function, name, arguments, least, most, cancels, help) Operation{name, &function, cancels},
constexpr Operation Operations[] = {ZSLCLI_COMMAND_TABLE(ZSLCLI_COMMAND_OPERATION)};
#undef ZSLCLI_COMMAND_OPERATION

// The operation of the command that the program checked is one of the table's.
const Operation &operationOf(const Options &options)
{
    return *std::find_if(std::begin(Operations), std::end(Operations),
                         [&options](const Operation &operation) { return options.command == QLatin1String(operation.name); });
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
    const Operation &operation = operationOf(options);
    if (operation.cancels)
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
            result = operation.run(Command{*handler, options, say, failures}) ? Done : Failed;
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
    if (status == Failed && operation.cancels && console.cancelRequested() && console.failures().isEmpty()) {
        console.say(QStringLiteral("Download cancelled."));
        status = Cancelled;
    } else if (status == Failed && console.failures().isEmpty()) {
        console.say(QStringLiteral("The operation did not succeed."));
    }
    if (status == Failed || status == NotStarted)
        sayWhereTheLogIs(console);
    return status;
}
