// zsl_host_process.exe: the service-layer emulator as a program. The loader starts it; it can
// also be run by hand (see docs/emulator.md):
//
//   zsl_host_process.exe [--scenario FILE] [--record FILE]
//
// Without --scenario it reads the file named by ZSL_EMULATOR_SCENARIO, else it runs the built-in
// scenario; without --record it appends its record to ZSL_EMULATOR_RECORD, if that is set. It
// serves until SIGTERM, SIGINT or SIGHUP. Started by the loader it also gets --ready-fd (where it
// reports "READY <root port>" once it serves), --state-fd (the state folder the loader checked,
// open), --state-dir (where that folder is) and --client, and ends by itself once no client of
// the loader runs any more. Without --state-fd it opens and checks the folder at --state-dir.
// A scenario's `die` kills it (SIGKILL). Exit status: 0 after a clean stop, 2 for bad
// arguments, scenario or record file, 3 when it cannot serve.
#include "HostWatch.h"
#include "ProcessIdentity.h"
#include "ServiceLayerEmulator.h"
#include "StateFolder.h"
#include "WriteAll.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace {

const char *const ProgramName = "zsl_host_process.exe";
constexpr int WatchIntervalMs = 250;

int fail(int status, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName, qUtf8Printable(message));
    return status;
}

struct Options
{
    QString scenario;
    QString record;
    int readyFd = -1;
    int stateFd = -1;
    std::string stateDirectory;
    std::optional<ProcessIdentity> client;
};

bool parse(int argc, char **argv, Options &options, QString *error)
{
    options.scenario = qEnvironmentVariable("ZSL_EMULATOR_SCENARIO");
    options.record = qEnvironmentVariable("ZSL_EMULATOR_RECORD");
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            *error = QStringLiteral("usage: %1 [--scenario FILE] [--record FILE]").arg(QString::fromLatin1(ProgramName));
            return false;
        }
        if (i + 1 >= argc) {
            *error = QStringLiteral("%1 needs a value").arg(QString::fromStdString(name));
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--scenario") {
            options.scenario = QString::fromLocal8Bit(value.c_str());
        } else if (name == "--record") {
            options.record = QString::fromLocal8Bit(value.c_str());
        } else if (name == "--ready-fd" || name == "--state-fd") {
            char *end = nullptr;
            const long fd = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || fd < 0 || fd > 1024) {
                *error = QStringLiteral("%1 needs a file descriptor").arg(QString::fromStdString(name));
                return false;
            }
            (name == "--ready-fd" ? options.readyFd : options.stateFd) = int(fd);
        } else if (name == "--state-dir") {
            options.stateDirectory = value;
        } else if (name == "--client") {
            options.client = ProcessIdentity::fromString(value);
            if (!options.client) {
                *error = QStringLiteral("--client needs <pid>:<start time>");
                return false;
            }
        } else {
            *error = QStringLiteral("unknown option %1").arg(QString::fromStdString(name));
            return false;
        }
    }
    if (options.stateDirectory.empty() != !options.client) {
        *error = QStringLiteral("--state-dir and --client go together");
        return false;
    }
    if (options.stateFd >= 0 && !options.client) {
        *error = QStringLiteral("--state-fd goes with --state-dir and --client");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Signals are taken one at a time by the main loop below; every thread started later
    // inherits the mask, so none of them is interrupted by one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Options options;
    QString error;
    if (!parse(argc, argv, options, &error))
        return fail(2, error);

    // The folder the loader checked, used through its descriptor only; the folder itself is
    // looked at once more before the host reports that it serves. Run by hand, the host walks
    // the path as the loader does.
    StateFolder stateFolder;
    if (options.client) {
        stateFolder = options.stateFd >= 0 ? StateFolder::adopt(options.stateFd, options.stateDirectory)
                                           : StateFolder::open(options.stateDirectory);
        if (!stateFolder.valid())
            return fail(2, QStringLiteral("the loader's state folder cannot be used: %1")
                               .arg(QString::fromStdString(stateFolder.error())));
    }

    ServiceLayerEmulator emulator;
    if (!options.scenario.isEmpty() && !emulator.setScenarioFile(options.scenario, &error))
        return fail(2, error);
    if (!options.record.isEmpty() && !emulator.setRecordFile(options.record, &error))
        return fail(2, error);
    emulator.setMessageHandler([](const QString &text) { fail(0, text); });
    // A scenario's death is the real thing: the process is killed on the spot, and the system
    // closes its ports and connections.
    emulator.setDeathHandler([] { ::kill(::getpid(), SIGKILL); });
    if (!emulator.start(&error))
        return fail(3, error);

    const EmulatorScenario::HostOptions host = emulator.scenario().host();
    if (options.readyFd >= 0) {
        // A host that never reports keeps the pipe open, so that the loader waits for it in vain.
        if (!host.neverReady) {
            writeAll(options.readyFd, "READY " + std::to_string(emulator.rootPort()) + "\n");
            ::close(options.readyFd);
        }
    } else {
        std::printf("%s: root service at %s\n", ProgramName, qUtf8Printable(emulator.rootUrl()));
        std::fflush(stdout);
    }

    std::unique_ptr<HostWatch> watch;
    if (options.client)
        watch = std::make_unique<HostWatch>(std::move(stateFolder), *options.client,
                                            [](const std::string &text) { fail(0, QString::fromStdString(text)); });
    const timespec interval{0, WatchIntervalMs * 1000000L};
    for (;;) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &interval);
        if (signal == SIGTERM && host.ignoreStop)
            continue;
        if (signal > 0)
            break;
        if (watch && !watch->clientsRemain())
            break;
    }
    emulator.stop();
    return 0;
}
