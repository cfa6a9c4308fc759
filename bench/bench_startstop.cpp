// Benchmark of the handler's start and stop (not a test; it asserts nothing), with the real
// loader and the stand-in host process:
//  - start: ZslHandler::requestInstance to the first phone information (the service layer
//    loaded and started, the phone service made and logged in, the phones listed), against the
//    loader's own start of the host process (ZslLoad) plus two bare exchanges with it, each a
//    request and its callback: the OMSI login and the phone information (BareOmsiClient);
//  - stop: ZslHandler::releaseInstance until the host process is gone, against the loader's own
//    ZslUnload until the host process is gone.
// Each round makes both, in a new order.
//
//   bench_startstop [rounds (10)]
#include "BareClient.h"
#include "BareOmsiClient.h"
#include "Checks.h"
#include "FigureTable.h"
#include "LogSinkChoice.h"
#include "PhoneScenario.h"
#include "Samples.h"
#include "StandInInstallation.h"
#include "Summary.h"

#include "PhoneInfo.h"
#include "ZslHandler.h"
#include "ZslServiceNames.h"

#include "soapZerloServiceLayerRoot1Proxy.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace {

using LoadFunction = int (*)(int, int, int);
using UnloadFunction = int (*)(int, int);

double milliseconds(std::int64_t fromNanoseconds)
{
    return double(Bench::nowNanoseconds() - fromNanoseconds) / 1e6;
}

// The one host process of the installation, once it runs.
qint64 hostProcess(const StandInInstallation &installation)
{
    const QList<qint64> hosts = installation.hostProcesses();
    if (hosts.size() != 1)
        Bench::fail("expected one host process, found " + std::to_string(hosts.size()));
    return hosts.first();
}

// Waits until the process has ended (not even a zombie is left running).
void waitUntilGone(qint64 pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (StandInInstallation::isRunning(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            Bench::fail("the host process did not end");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

struct Figures
{
    Bench::Samples handlerStart, requestInstance, firstPhoneInfo, handlerPerRequest, handlerStartCpu;
    Bench::Samples loaderStart, exchanges, barePerExchange, baselineStart, baselineCpu, startRatio;
    Bench::Samples handlerStop, loaderStop, stopRatio;
    int requests = 0;  // of the handler's start, as the service layer recorded them
    int callbacks = 0;
};

struct Round
{
    double requestInstance = 0, firstPhoneInfo = 0, handlerStop = 0;
    double handlerStartCpu = 0; // of this whole process: the handler's threads, nothing else runs
    int requests = 0, callbacks = 0;
    double loaderStart = 0, exchanges = 0, loaderStop = 0;
    double baselineCpu = 0; // ZslLoad and the two exchanges, client and callback server
};

void handlerRound(const StandInInstallation &installation, Round &round)
{
    const int requestsBefore = int(installation.recorded(QStringLiteral("request")).size());
    const int callbacksBefore = int(installation.recorded(QStringLiteral("callback")).size());
    const std::int64_t cpu = Bench::processCpuNanoseconds();
    const std::int64_t start = Bench::nowNanoseconds();
    ZslHandler *handler = ZslHandler::requestInstance();
    if (!handler)
        Bench::fail("the handler did not connect");
    round.requestInstance = milliseconds(start);
    const std::int64_t first = Bench::nowNanoseconds();
    PhoneInfo info;
    Bench::expect(handler->getPhoneInfo(info) && info.connected_, "the first ZslHandler::getPhoneInfo");
    round.firstPhoneInfo = milliseconds(first);
    round.handlerStartCpu = double(Bench::processCpuNanoseconds() - cpu) / 1e6;
    // The record of a callback is written once it has returned: the last one may still be on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    round.requests = int(installation.recorded(QStringLiteral("request")).size()) - requestsBefore;
    round.callbacks = int(installation.recorded(QStringLiteral("callback")).size()) - callbacksBefore;

    const qint64 host = hostProcess(installation);
    const std::int64_t stop = Bench::nowNanoseconds();
    ZslHandler::releaseInstance();
    waitUntilGone(host);
    round.handlerStop = milliseconds(stop);
}

void loaderRound(const StandInInstallation &installation, Round &round)
{
    // The loader the handler loads: the installation's own, beside its host program. Loaded
    // afresh every round, as the handler unloads it at its release; not measured.
    QLibrary loader(installation.folder() + QStringLiteral("/zsl_loader"));
    const auto load = reinterpret_cast<LoadFunction>(loader.resolve("ZslLoad"));
    const auto unload = reinterpret_cast<UnloadFunction>(loader.resolve("ZslUnload"));
    if (!load || !unload)
        Bench::fail("the loader's functions: " + loader.errorString().toStdString());

    std::int64_t cpu = Bench::processCpuNanoseconds();
    const std::int64_t start = Bench::nowNanoseconds();
    const int rootPort = load(0, 0, 0);
    round.loaderStart = milliseconds(start);
    round.baselineCpu = double(Bench::processCpuNanoseconds() - cpu) / 1e6;
    if (rootPort <= 0)
        Bench::fail("ZslLoad gave " + std::to_string(rootPort));

    // Where the OMSI module is: asked before the two measured exchanges, as a client that knew
    // it would not need to.
    std::string moduleUrl;
    {
        Bench::BareClient<ZerloServiceLayerRoot1Proxy> root("http://127.0.0.1:" + std::to_string(rootPort) + "/");
        Bench::expect(root.call([&](ZerloServiceLayerRoot1Proxy &c) {
            return c.GetService(ZslServiceNames::OmsiModule, moduleUrl);
        }) == SOAP_OK,
                      "the bare GetService");
    }
    Bench::BareOmsiClient bare(moduleUrl);
    Bench::expect(bare.isListening(), "the bare callback server");
    cpu = Bench::processCpuNanoseconds();
    const std::int64_t exchanges = Bench::nowNanoseconds();
    Bench::expect(bare.login(), "the bare login");
    Bench::expect(bare.getPhoneInfo(Bench::BenchPhone::ConnectionId), "the bare getPhoneInfo");
    round.exchanges = milliseconds(exchanges);
    round.baselineCpu += double(Bench::processCpuNanoseconds() - cpu) / 1e6;

    const qint64 host = hostProcess(installation);
    const std::int64_t stop = Bench::nowNanoseconds();
    const int unloaded = unload(rootPort, 0);
    if (unloaded < 0)
        Bench::fail("ZslUnload gave " + std::to_string(unloaded));
    waitUntilGone(host);
    round.loaderStop = milliseconds(stop);
    loader.unload();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir folder;
    if (!folder.isValid())
        Bench::fail("no temporary folder");
    Bench::useLogSink(folder.filePath(QStringLiteral("trace.log"))); // every trace line is written
    StandInInstallation installation;
    if (!installation.isValid())
        Bench::fail(installation.error().toStdString());
    installation.useScenario(Bench::phoneScenario());
    Figures figures;
    std::mt19937 random(17);
    for (int i = 0; i < rounds; ++i) {
        Round round;
        if (random() % 2 == 0) {
            handlerRound(installation, round);
            loaderRound(installation, round);
        } else {
            loaderRound(installation, round);
            handlerRound(installation, round);
        }
        const double handlerStart = round.requestInstance + round.firstPhoneInfo;
        const double baseline = round.loaderStart + round.exchanges;
        figures.handlerStart.addRound(handlerStart);
        figures.requestInstance.addRound(round.requestInstance);
        figures.firstPhoneInfo.addRound(round.firstPhoneInfo);
        figures.handlerStartCpu.addRound(round.handlerStartCpu);
        if (round.requests > 0)
            figures.handlerPerRequest.addRound((handlerStart - round.loaderStart) / round.requests);
        figures.requests = round.requests;
        figures.callbacks = round.callbacks;
        figures.loaderStart.addRound(round.loaderStart);
        figures.exchanges.addRound(round.exchanges);
        figures.barePerExchange.addRound(round.exchanges / 2);
        figures.baselineStart.addRound(baseline);
        figures.baselineCpu.addRound(round.baselineCpu);
        figures.startRatio.addRound(handlerStart / baseline);
        figures.handlerStop.addRound(round.handlerStop);
        figures.loaderStop.addRound(round.loaderStop);
        figures.stopRatio.addRound(round.handlerStop / round.loaderStop);
    }

    std::printf("start and stop: %d rounds, trace lines written to a file; x: round by round\n\n", rounds);
    Bench::FigureTable table({"ms", "median", "lowest round", "highest round"});
    const auto row = [&table](const char *name, const Bench::Samples &samples, int decimals = 2) {
        table.addRow({name, Bench::FigureTable::number(samples.median(), decimals),
                      Bench::FigureTable::number(samples.lowest(), decimals),
                      Bench::FigureTable::number(samples.highest(), decimals)});
    };
    row("requestInstance to the first phone information", figures.handlerStart);
    row("  requestInstance", figures.requestInstance);
    row("  the first getPhoneInfo", figures.firstPhoneInfo);
    row("  CPU time of the process meanwhile", figures.handlerStartCpu);
    const std::string perRequest = "  less ZslLoad (of the loader's round), per request of the start ("
                                   + std::to_string(figures.requests) + " requests, "
                                   + std::to_string(figures.callbacks) + " callbacks)";
    row(perRequest.c_str(), figures.handlerPerRequest);
    row("ZslLoad", figures.loaderStart);
    row("  two bare exchanges: login, getPhoneInfo", figures.exchanges);
    row("  per exchange (a request and its callback)", figures.barePerExchange);
    row("  ZslLoad and the two exchanges", figures.baselineStart);
    row("  CPU time of the process meanwhile", figures.baselineCpu);
    row("  x: the handler's start over it", figures.startRatio, 3);
    row("releaseInstance to the host process gone", figures.handlerStop);
    row("ZslUnload to the host process gone", figures.loaderStop);
    row("  x: the handler's stop over it", figures.stopRatio, 3);
    table.print();

    Bench::addSummaryRow("4", "start, requestInstance to the first phone information, ms", figures.handlerStart, 2);
    Bench::addSummaryRow("4", "  CPU time of the handler's process meanwhile, ms", figures.handlerStartCpu, 2);
    Bench::addSummaryRow("4", "start, ZslLoad and two bare exchanges, ms", figures.baselineStart, 2);
    Bench::addSummaryRow("4", "  CPU time of the process meanwhile, ms", figures.baselineCpu, 2);
    Bench::addSummaryRow("4", "start, handler / loader and two exchanges", figures.startRatio, 3, "<= 1.2");
    Bench::addSummaryRow("4",
                         "start less ZslLoad, per request of the handler's start (" + std::to_string(figures.requests)
                             + " requests, " + std::to_string(figures.callbacks) + " callbacks), ms",
                         figures.handlerPerRequest, 2);
    Bench::addSummaryRow("4", "  a bare exchange with the fresh host (request and callback), ms", figures.barePerExchange, 2);
    Bench::addSummaryRow("4", "stop, releaseInstance to the host gone, ms", figures.handlerStop, 2);
    Bench::addSummaryRow("4", "stop, ZslUnload to the host gone, ms", figures.loaderStop, 2);
    Bench::addSummaryRow("4", "stop, handler / loader", figures.stopRatio, 3);
    return 0;
}
