// zslcli: a host program of the phone-service handler. It drives the library through its facade
// as a desktop suite would: one operation per run, in a thread of its own, while the program's
// main thread shows what the handler reports and answers the service layer's questions.
//
//   zslcli [--answer CHOICE[:TEXT]]... [--language CODE] [--log FILE] [--plain] COMMAND [ARGUMENTS]
//
// The terminal is the program's own: the handler's log goes to a file (see Usage below).
#include "Console.h"
#include "HandlerLog.h"

#include "Containers/DlCheckVersion.h"
#include "PhoneInfo.h"
#include "ZslCallback.h"
#include "ZslHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <unistd.h>

namespace {

// Goes to standard output when help is asked for and to standard error after a mistake. It repeats
// what parse(), run() and Status define, so a change to any of them needs one here as well.
const char Usage[] =
    "usage: zslcli [options] COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  info                    the connected phone's model and firmware\n"
    "  update IMEI             update the firmware of the phone with this IMEI\n"
    "  keeps-data IMEI...      whether each phone keeps its user data over an update\n"
    "  check                   whether a newer service layer is available\n"
    "  download                download the newer service layer (Ctrl-C cancels)\n"
    "  install PACKET-ID       install a downloaded service-layer package\n"
    "  firmware PRODUCT-CODE   download firmware (Ctrl-C cancels)\n"
    "  addresses               the network addresses of the user's group\n"
    "\n"
    "options:\n"
    "  --answer CHOICE[:TEXT]  answer the next question of the service layer with this choice\n"
    "                          (and text) instead of asking; may be given once per question\n"
    "  --language CODE         the language code handed to the service layer\n"
    "  --log FILE              write the handler's log to FILE\n"
    "  --plain                 plain progress lines, also on a terminal\n"
    "\n"
    "A question's answer must be one of the choices it offers: at the terminal another one is\n"
    "refused and asked again; one given with --answer ends the program with status 1, unsent.\n"
    "\n"
    "Ctrl-C during download or firmware cancels the download: the program says \"Download\n"
    "cancelled.\" and ends with status 130 (a second Ctrl-C ends it at once). During any other\n"
    "command Ctrl-C ends the program at once. Either way the service layer goes on serving its\n"
    "other clients.\n"
    "\n"
    "The handler's log goes to the file that --log names, else to the one that ZSL_LOG_FILE\n"
    "names, else to $XDG_STATE_HOME/zslcli/handler.log (~/.local/state/zslcli/handler.log when\n"
    "XDG_STATE_HOME is not set); the program names it when it fails.\n"
    "\n"
    "exit status:\n"
    "  0    done\n"
    "  1    the operation failed (its failure is printed as its stack of codes and messages)\n"
    "  2    wrong usage\n"
    "  3    could not start: the handler, or the log file cannot be written\n"
    "  130  cancelled with Ctrl-C\n";

// The exit statuses listed in Usage. The underscore in Usage_ is needed because the enumerators
// share this scope with the text of that name.
enum Status { Done = 0, Failed = 1, Usage_ = 2, NotStarted = 3, Cancelled = 130 };
static_assert(NotStarted == HandlerLog::CannotLog, "one status for what keeps the program from starting");

// What parse() takes from the command line. The value of --log is not kept, as the log file has
// been settled by the time main() runs.
struct Options
{
    QString command;
    QStringList arguments;
    QList<Answer> answers;
    QString language;
    bool plain = false;
};

// Fills options and returns true when there is a command to run. On false, error tells the two
// cases apart: with a text it is wrong usage, while an empty one means that help was asked for or
// no command was given, and main() then prints the usage and ends with status 0.
bool parse(const QStringList &args, Options &options, QString &error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--answer") || arg == QLatin1String("--language") || arg == QLatin1String("--log")) {
            // The next argument is taken as the value even if it looks like an option.
            // HandlerLog.cpp steps over the values of these same three options when it looks for
            // --log, so a new option with a value has to be added in both places.
            if (i + 1 >= args.size()) {
                error = arg + QStringLiteral(" needs a value");
                return false;
            }
            const QString value = args.at(++i);
            if (arg == QLatin1String("--language")) {
                options.language = value;
                continue;
            }
            if (arg == QLatin1String("--log")) {
                if (value.isEmpty()) {
                    error = QStringLiteral("--log needs a file name");
                    return false;
                }
                continue; // taken before the program starts (HandlerLog.h)
            }
            Answer answer;
            bool ok = false;
            // Only the first colon separates: "2:at 10:30" gives choice 2 and the text "at 10:30",
            // and a plain "2" gives an empty text.
            answer.choice = value.section(QLatin1Char(':'), 0, 0).toInt(&ok);
            answer.text = value.section(QLatin1Char(':'), 1);
            if (!ok) {
                error = QStringLiteral("--answer needs a number first: ") + value;
                return false;
            }
            options.answers.append(answer);
        } else if (arg == QLatin1String("--plain")) {
            options.plain = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            return false;
        } else if (arg.startsWith(QLatin1String("--"))) {
            // Only a double dash marks an option here; a word with a single dash, other than -h,
            // counts as a command or an argument.
            error = QStringLiteral("unknown option ") + arg;
            return false;
        } else if (options.command.isEmpty()) {
            // The first word that is no option is the command and later ones are its arguments.
            // Options may stand before, between or after them.
            options.command = arg;
        } else {
            options.arguments.append(arg);
        }
    }
    // The least and the greatest number of arguments for each command. A new command needs an
    // entry here and a branch in run(), because run() treats whatever it does not recognise as
    // "addresses".
    static const QMap<QString, QPair<int, int>> counts = {
        {QStringLiteral("info"), {0, 0}},     {QStringLiteral("update"), {1, 1}},
        {QStringLiteral("keeps-data"), {1, 1000}}, {QStringLiteral("check"), {0, 0}},
        {QStringLiteral("download"), {0, 0}}, {QStringLiteral("install"), {1, 1}},
        {QStringLiteral("firmware"), {1, 1}}, {QStringLiteral("addresses"), {0, 0}}};
    if (options.command.isEmpty())
        return false;
    if (!counts.contains(options.command)) {
        error = QStringLiteral("unknown command ") + options.command;
        return false;
    }
    const QPair<int, int> count = counts.value(options.command);
    // This check is what lets run() call arguments.first() without looking first: update, install
    // and firmware get here with exactly one argument.
    if (options.arguments.size() < count.first || options.arguments.size() > count.second) {
        error = QStringLiteral("wrong number of arguments for ") + options.command;
        return false;
    }
    return true;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The operation of a command, run in the worker thread; `say` queues a line for the main thread.
// Returns whether it succeeded.
bool run(ZslHandler &handler, const Options &options, const std::function<void(const QString &)> &say,
         const std::atomic<int> &failures)
{
    // Each branch returns false as soon as the handler reports no success and prints nothing about
    // the reason. The failures come separately through the exception signal, and main() prints
    // them after the run.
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
        // The map is sorted by its keys, so the lines come out in the order of the IMEIs and not
        // as typed, and an IMEI given twice is shown once.
        QMap<QString, bool> imeis;
        for (const QString &imei : options.arguments)
            imeis.insert(imei, false);
        // The call gives no result to test, so the count of reported failures is compared before
        // and after it. That works because main() counts in the thread that emits the signal; a
        // queued count might not have arrived by the time of the comparison.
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
        // Zero means that there is nothing newer; the packet fields are read only in the other
        // case. The package id printed there is what the install command takes.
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
        // Both downloads share this branch since they differ only in the call and the closing
        // line. main() names the same two commands when it decides whether Ctrl-C cancels.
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
        // The whole argument must be a number, so "12a" is refused here and nothing is sent to the
        // handler. No failure is signalled either, so main() adds its general line about the
        // operation not succeeding.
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
    // Both lines are printed whatever the call returns, so an address that was found still shows
    // when the other is missing and the command counts as failed.
    const bool both = handler.getNetworkAddresses(zol, dorva);
    say(QStringLiteral("Zol address:       %1").arg(zol.isEmpty() ? QStringLiteral("none") : zol));
    say(QStringLiteral("Dorva address:     %1").arg(dorva.isEmpty() ? QStringLiteral("none") : dorva));
    return both;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before the arguments are read through it, and its event loop is what later
    // delivers the queued signals.
    QCoreApplication app(argc, argv);
    // The handler also writes the service layer's failure texts to Qt's debug output; this
    // program prints each failure itself.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Options options;
    QString error;
    if (!parse(app.arguments(), options, error)) {
        if (!error.isEmpty())
            std::fprintf(stderr, "zslcli: %s\n\n", qUtf8Printable(error));
        // Help that was asked for can be piped from standard output; after a mistake the same text
        // follows the error on standard error.
        std::fputs(Usage, error.isEmpty() ? stdout : stderr);
        return error.isEmpty() ? Done : Usage_;
    }

    const auto sayWhereTheLogIs = [](Console &console) {
        // The path is kept as the raw bytes used for opening the file; decodeName turns them into
        // text in the encoding of file names.
        console.say(QStringLiteral("The handler's log is in %1").arg(QFile::decodeName(HandlerLog::file())));
    };

    // The bar needs a terminal, because it redraws its line with control sequences that would fill
    // a file or pipe with clutter.
    Console console(!options.plain && ::isatty(STDOUT_FILENO) == 1, options.answers);
    // The operation cannot be called off; it is left to the service layer's own time-out.
    QObject::connect(&console, &Console::givenAnswerNotOffered, &console, [&] {
        sayWhereTheLogIs(console);
        // _Exit does not flush the C library's buffers, so this is done by hand. A normal return
        // is no choice here: it would have to join a worker that is still inside the operation.
        std::fflush(stdout);
        std::_Exit(Failed);
    });
    // All connections are made before the worker starts, so no early report is lost.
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
    // Direct, so the count rises in the emitting thread before the emit returns, which is what
    // run() relies on for keeps-data. As that thread may be any of the handler's, the counter is
    // atomic. The queued connection to Console::exception stores the same failure for printing.
    QObject::connect(callback, &ZslCallback::exceptionSignal, &console, [&failures] { ++failures; }, Qt::DirectConnection);
    const bool download = options.command == QLatin1String("download") || options.command == QLatin1String("firmware");
    // For the other commands SIGINT keeps its default action and ends the program at once.
    if (download)
        console.cancelOnInterrupt();

    // Written and read in the main thread only: the worker hands its result over in a queued call,
    // so a plain int is enough.
    int status = Done;
    const auto say = [&console](const QString &line) {
        // The line is copied into the queued call, since the worker's string may be gone when the
        // main thread gets to it. Lines and the handler's reports pass through the same event
        // queue and so keep the order in which they were posted.
        QMetaObject::invokeMethod(&console, [&console, line] { console.say(line); }, Qt::QueuedConnection);
    };
    // The lambda refers to main()'s local variables, which is sound because the thread is joined
    // before any of them goes away. The operation blocks, so running it here keeps the main thread
    // free for progress and questions.
    std::thread worker([&] {
        int result = Done;
        // The language is set before the instance is requested; without --language it is an empty
        // string.
        ZslHandler::setLanguage(options.language);
        ZslHandler *handler = ZslHandler::requestInstance();
        if (!handler) {
            result = NotStarted;
        } else {
            result = run(*handler, options, say, failures) ? Done : Failed;
            // Only an instance that was obtained is released, and this happens before the end is
            // announced to the main thread.
            ZslHandler::releaseInstance();
        }
        // Queued, so it runs after the lines that the worker posted earlier. It also covers a
        // worker that finishes before app.exec() has begun: the call waits in the queue and ends
        // the loop once it runs, whereas a direct quit() at that moment would have no effect.
        QMetaObject::invokeMethod(&app, [&status, result] {
            status = result;
            QCoreApplication::quit();
        }, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();

    // What is still queued (the last lines, a late failure) comes before the verdict.
    QCoreApplication::processEvents();
    // Printed only now, so the stacks stand together below the progress. They are shown even when
    // the command succeeded, and they do not change the status.
    for (const ZsuException &failure : console.failures())
        console.sayFailure(failure);
    if (status == NotStarted)
        console.say(QStringLiteral("The phone-service handler could not start."));
    // All conditions are needed. A download that finished in spite of Ctrl-C keeps status 0, and
    // one that failed with a reported failure keeps status 1 with its stack shown; only a failure
    // without any report after Ctrl-C counts as cancelled, with status 130.
    if (status == Failed && download && console.cancelRequested() && console.failures().isEmpty()) {
        console.say(QStringLiteral("Download cancelled."));
        status = Cancelled;
    } else if (status == Failed && console.failures().isEmpty()) {
        console.say(QStringLiteral("The operation did not succeed."));
    }
    // Cancelled has replaced Failed by now, so a cancelled download does not point to the log.
    if (status == Failed || status == NotStarted)
        sayWhereTheLogIs(console);
    return status;
}
