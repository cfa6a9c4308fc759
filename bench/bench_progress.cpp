// Benchmark of progress throughput (not a test; it asserts nothing): during a firmware update the
// service-layer emulator in this process sends N progress callbacks as fast as it can, numbered in
// their activity codes. They go to the handler, whose host counts them in a slot of
// ZslCallback::updateProgress connected directly, or queued to a thread of the host's own; and,
// for comparison, to a bare generated callback server (BareOmsiClient) receiving the same
// callbacks. Every run has an emulator of its own (its record of 100,000 callbacks stays out of
// the next run), and each round makes the three runs in a new order. Reported: callbacks per
// second from the first to the last one received, and how many were lost or came out of place.
// The handler's runs are made with every trace line written to a file, and again with a sink that
// discards them.
//
//   bench_progress [rounds (3)] [callbacks (100000)]
#include "BareOmsiClient.h"
#include "Checks.h"
#include "FigureTable.h"
#include "InProcessServiceLayer.h"
#include "LogSinkChoice.h"
#include "PhoneScenario.h"
#include "ProgressTally.h"
#include "Summary.h"

#include "Containers/ProgressReport.h"
#include "ZslCallback.h"
#include "ZslHandler.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bench::BenchPhone;

// An update with `callbacks` progress steps, numbered 0, 1, 2, ... in their activity codes.
QJsonObject progressScenario(int callbacks)
{
    QJsonArray steps;
    for (int i = 0; i < callbacks; ++i) {
        const int percent = int(qint64(i) * 100 / callbacks);
        steps.append(QJsonObject{{"activityCode", i}, {"activityName", "Flashing"}, {"activityProgress", percent},
                                 {"totalActionProgress", percent}});
    }
    return Bench::phoneScenario(
        QJsonObject{{"omsimodule20:updatePhone", QJsonObject{{"progress", steps}}}});
}

enum class Receiver { Bare, Direct, Queued };

struct Mode
{
    Receiver receiver;
    bool discard; // the handler's trace lines go to a sink that discards them (else to a file)
    const char *name;
    std::vector<double> perSecond; // one per round
    long lost = 0;
    long outOfPlace = 0;
};

// The longest an update of the benchmark may take; it ends far sooner.
constexpr int UpdateWaitMs = 600000;

void bareRun(const QJsonObject &scenario, Bench::ProgressTally &tally)
{
    Bench::InProcessServiceLayer serviceLayer(scenario);
    Bench::BareOmsiClient bare(serviceLayer.omsiModuleUrl());
    bare.setResultWait(UpdateWaitMs);
    Bench::expect(bare.isListening() && bare.login(), "the bare client's login");
    Bench::expect(bare.updatePhone(BenchPhone::ConnectionId, BenchPhone::Imei, BenchPhone::Model,
                                   BenchPhone::OfferedFirmwareId, tally),
                  "the bare update");
}

void handlerRun(const QJsonObject &scenario, Receiver receiver, int callbacks, Bench::ProgressTally &tally)
{
    Bench::InProcessServiceLayer serviceLayer(scenario);
    ZslHandler &handler = serviceLayer.handler();

    // The host's receiver: in this thread for the direct connection (its slot runs in the
    // callback server's thread all the same), in a thread with an event loop of its own for the
    // queued one.
    QThread hostThread;
    QObject slotOwner;
    if (receiver == Receiver::Queued) {
        hostThread.start();
        slotOwner.moveToThread(&hostThread);
    }
    const QMetaObject::Connection connection = QObject::connect(
        ZslHandler::getCallback(), &ZslCallback::updateProgress, &slotOwner,
        [&tally](const ProgressReport &report) { tally.take(report.activityCode_); },
        receiver == Receiver::Queued ? Qt::QueuedConnection : Qt::DirectConnection);
    Bench::expect(handler.updatePhone(QString::fromLatin1(BenchPhone::Imei)), "ZslHandler::updatePhone");
    // Queued reports may still be on their way; a lost one is waited for only so long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tally.received() < callbacks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QObject::disconnect(connection);
    if (receiver == Receiver::Queued) {
        hostThread.quit();
        hostThread.wait();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int callbacks = argc > 2 ? std::max(2, std::atoi(argv[2])) : 100000;

    QTemporaryDir folder;
    if (!folder.isValid())
        Bench::fail("no temporary folder");
    const QString traceFile = folder.filePath(QStringLiteral("trace.log"));

    const QJsonObject scenario = progressScenario(callbacks);
    std::vector<Mode> modes = {
        {Receiver::Bare, false, "bare generated callback server", {}, 0, 0},
        {Receiver::Direct, false, "handler, slot connected directly, trace lines to a file", {}, 0, 0},
        {Receiver::Queued, false, "handler, slot queued to a host thread, trace lines to a file", {}, 0, 0},
        {Receiver::Direct, true, "handler, slot connected directly, sink discards", {}, 0, 0},
        {Receiver::Queued, true, "handler, slot queued to a host thread, sink discards", {}, 0, 0},
    };
    std::vector<std::size_t> order(modes.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::mt19937 random(17);
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t k : order) {
            Mode &mode = modes[k];
            Bench::useLogSink(mode.discard ? Bench::DiscardingSink : traceFile);
            Bench::ProgressTally tally;
            if (mode.receiver == Receiver::Bare)
                bareRun(scenario, tally);
            else
                handlerRun(scenario, mode.receiver, callbacks, tally);
            mode.perSecond.push_back(tally.perSecond());
            mode.lost += std::max(0L, callbacks - tally.received());
            mode.outOfPlace += tally.outOfPlace();
        }
    }

    std::printf("progress callbacks: %d rounds of %d callbacks to each receiver\n\n", rounds, callbacks);
    Bench::FigureTable table({"receiver", "median per s", "lowest round", "highest round", "x bare", "lost",
                              "out of place"});
    std::vector<Bench::Samples> rates(modes.size()), ratios(modes.size());
    for (std::size_t i = 0; i < modes.size(); ++i) {
        for (int round = 0; round < rounds; ++round) {
            rates[i].addRound(modes[i].perSecond[std::size_t(round)]);
            const double bare = modes[0].perSecond[std::size_t(round)];
            ratios[i].addRound(bare > 0 ? modes[i].perSecond[std::size_t(round)] / bare : 0);
        }
        table.addRow({modes[i].name, Bench::FigureTable::number(rates[i].median(), 0),
                      Bench::FigureTable::number(rates[i].lowest(), 0), Bench::FigureTable::number(rates[i].highest(), 0),
                      Bench::FigureTable::number(ratios[i].median(), 3), std::to_string(modes[i].lost),
                      std::to_string(modes[i].outOfPlace)});
    }
    table.print();

    Bench::addSummaryRow("2", "progress callbacks per s, bare server", rates[0], 0);
    for (std::size_t i = 1; i < modes.size(); ++i) {
        const bool direct = modes[i].receiver == Receiver::Direct;
        const std::string what = std::string(direct ? "slot connected directly" : "slot queued")
                                 + (modes[i].discard ? " (sink discards)" : " (trace lines to a file)");
        Bench::addSummaryRow("2", "progress callbacks per s, " + what, rates[i], 0, direct ? ">= 10000" : "");
        Bench::addSummaryRow("2", "progress, " + what + " / bare server", ratios[i], 3, direct ? ">= 0.8" : "");
    }
    long lost = 0;
    long outOfPlace = 0;
    for (const Mode &mode : modes) {
        lost += mode.lost;
        outOfPlace += mode.outOfPlace;
    }
    Bench::addSummaryRow({"2",
                          "progress callbacks lost / out of place, of " + std::to_string(long(callbacks) * rounds)
                              + " per receiver",
                          std::to_string(lost) + " / " + std::to_string(outOfPlace), "", "", "0 / 0"});
    return 0;
}
