// Benchmark of what the handler adds to one SOAP exchange (not a test; it asserts nothing):
//  - a bare generated client against a bare generated server (GetService, GetPort), then the same
//    exchanges through RootProxy and PortManagerProxy, with every trace line written to a file,
//    and again with a sink that discards them;
//  - a ProgressReport callback to a bare generated server and to the handler's callback server
//    (a test server that records every call, by "localhost" and by its address; and by its address
//    with a handler that does what the bare server's does), and its bytes carried by plain sockets
//    (the floor under every exchange);
//  - the cost of one trace record, with a sink that discards it and with a sink to a file;
//  - the memory of the process over a long run of calls of each proxy.
// The timed exchanges take turns, call by call (TakingTurns.h). Build it in a release tree
// (-DCMAKE_BUILD_TYPE=Release).
//
//   bench_calls [rounds (5)] [calls per round (2000)] [memory calls (20000)]
#include "BareClient.h"
#include "BareServer.h"
#include "Checks.h"
#include "FigureTable.h"
#include "LogSinkChoice.h"
#include "RawExchange.h"
#include "MemoryUse.h"
#include "Samples.h"
#include "Summary.h"
#include "TakingTurns.h"

#include "AbstractProxy.h"
#include "DebugTraceScope.h"
#include "PortManagerProxy.h"
#include "RootProxy.h"
#include "TestEventsProxy.h"
#include "ZslServiceNames.h"

#include "soapZerloServiceLayerOmsiEx1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"
#include "soapZerloServiceLayerPortManager1Proxy.h"
#include "soapZerloServiceLayerPortManager1Service.h"
#include "soapZerloServiceLayerRoot1Proxy.h"
#include "soapZerloServiceLayerRoot1Service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bench::BareClient;
using Bench::expect;
using Bench::fail;
using Bench::FigureTable;

// The other side of every measured exchange.
class BareRootServer : public ZerloServiceLayerRoot1Service
{
public:
    BareRootServer()
        : ZerloServiceLayerRoot1Service(ZslSoap::ContextMode)
    {}
    int GetService(const std::string &, std::string &ServerURL) override
    {
        ServerURL = "http://127.0.0.1:4711/";
        return SOAP_OK;
    }
    int GetPath(const std::string &, std::string &) override { return SOAP_NO_METHOD; }
};

class BarePortManagerServer : public ZerloServiceLayerPortManager1Service
{
public:
    BarePortManagerServer()
        : ZerloServiceLayerPortManager1Service(ZslSoap::ContextMode)
    {}
    int GetPort(int &Result) override
    {
        Result = 50123;
        return SOAP_OK;
    }
    int FreePort(int, int &Result) override
    {
        Result = 0;
        return SOAP_OK;
    }
    int RegisterPort(int, int &) override { return SOAP_NO_METHOD; }
    int GetService(const std::string &, std::string &) override { return SOAP_NO_METHOD; }
    int GetAllServices(const std::string &, struct prt1__GetAllServicesResponse &) override { return SOAP_NO_METHOD; }
};

class BareEventsServer : public ZerloServiceLayerOmsiExEvents1Service
{
public:
    BareEventsServer()
        : ZerloServiceLayerOmsiExEvents1Service(ZslSoap::ContextMode)
    {}
    int ProgressReport(const std::string &, int, const std::string &, int, int, int &Result) override
    {
        Result = 0;
        return SOAP_OK;
    }
};

// The handler's callback server (its thread, admission and message bounds) around a handler that
// does what the bare server's does: the test server's recording of every call (TestEventsProxy)
// is no cost of the handler's.
class FrameEventsProxy final : public AbstractProxy<ZerloServiceLayerOmsiEx1Proxy, BareEventsServer>
{
public:
    FrameEventsProxy()
        : AbstractProxy(QStringLiteral("http://127.0.0.1:9/"))
    {}
    ~FrameEventsProxy() override { stopServer(); }

protected:
    void run() override
    {
        ZSL_TRACE(FrameEventsProxy);
        serveCallbacks(QStringLiteral("## bench events ##"), zslTrace_);
    }
};

// A function with one trace scope: an entry record and an exit record.
struct TracedFunction
{
    void run() { ZSL_TRACE(TracedFunction); }
};

std::string kib(long value)
{
    return value < 0 ? "?" : std::to_string(value);
}

// The exchanges side by side, with every trace line written to a file, then with a sink that
// discards them.
void printExchanges(const std::vector<Bench::Operation> &exchanges, int rounds, int calls, const QString &logFile)
{
    std::printf("exchanges: %d rounds of %d calls each; + us: over the bare exchange, from pairs of calls; CPU: of "
                "the whole process, client and server\n",
                rounds, calls);
    // The last operation is the floor: an exchange's bytes alone, with no handler at either end.
    const std::size_t raw = exchanges.size() - 1;
    const std::vector<Bench::SinkFigures> bySinks =
        Bench::measureInTurnsWithEachSink(exchanges, rounds, calls, std::min(calls, 200), logFile);
    for (const Bench::SinkFigures &bySink : bySinks) {
        // The summary: what each of the handler's sides takes over its bare exchange.
        for (std::size_t i = 0; i < raw; ++i) {
            if (exchanges[i].comparedWith == i)
                continue;
            const std::string &name = exchanges[i].name;
            Bench::addSummaryRow("6",
                                 name.substr(name.find_first_not_of(' ')) + " / "
                                     + exchanges[exchanges[i].comparedWith].name + " (" + bySink.sinkName + ")",
                                 bySink.figures[i].ratios, 3);
        }
    }
    // The time of one exchange itself, and of its bytes alone: the floor under every exchange.
    const std::vector<Bench::OperationFigures> &bare = bySinks.back().figures;
    const std::size_t soap = exchanges[raw].comparedWith;
    Bench::addSummaryRow("6", "one exchange, a connection each: " + exchanges[soap].name + ", us", bare[soap].wall, 1);
    Bench::addSummaryRow("6", "  the same bytes over plain sockets, no SOAP library, us", bare[raw].wall, 1);
}

// One trace record: a trace scope writes two, its entry and its exit.
void printTraceRecords(int rounds, int scopes, const QString &file)
{
    TracedFunction traced;
    struct Sink
    {
        const char *name;
        QString path;
        Bench::Samples samples;
    };
    std::vector<Sink> sinks = {{"sink discards (null device)", Bench::DiscardingSink, {}},
                               {"sink to a file", file, {}}};
    for (int round = 0; round < rounds; ++round) {
        for (Sink &sink : sinks) {
            Bench::useLogSink(sink.path);
            sink.samples.addRound(Bench::timeMean(scopes, [&] { traced.run(); }) / 2);
        }
    }
    std::printf("\ntrace records: %d rounds of %d records each\n", rounds, 2 * scopes);
    FigureTable table({"one trace record", "median us", "lowest round", "highest round"});
    for (const Sink &sink : sinks) {
        table.addRow({sink.name, FigureTable::number(sink.samples.median(), 3), FigureTable::number(sink.samples.lowest(), 3),
                      FigureTable::number(sink.samples.highest(), 3)});
        Bench::addSummaryRow("6", std::string("one trace record, us, ") + sink.name, sink.samples, 3);
    }
    table.print();
}

void printMemory(const std::vector<std::pair<std::string, Bench::MemoryRun>> &runs, int calls)
{
    std::printf("\nmemory of the process over %d calls of one client\n", calls);
    FigureTable table({"client", "calls", "peak KiB", "resident KiB", "heap bytes"});
    for (const auto &[name, run] : runs) {
        const std::string peakNote = run.peakReset ? "" : " (peak of the process)";
        table.addRow({name, std::to_string(calls / 20), kib(run.early.peakKiB) + peakNote, kib(run.early.residentKiB),
                      std::to_string(run.early.heapBytes)});
        table.addRow({name, std::to_string(calls), kib(run.end.peakKiB) + peakNote, kib(run.end.residentKiB),
                      std::to_string(run.end.heapBytes)});
        table.addRow({name, "growth", kib(run.end.peakKiB - run.early.peakKiB),
                      kib(run.end.residentKiB - run.early.residentKiB),
                      std::to_string(run.end.heapBytes - run.early.heapBytes)});
    }
    table.print();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    const int memoryCalls = argc > 3 ? std::max(20, std::atoi(argv[3])) : 20000;

    QTemporaryDir folder;
    if (!folder.isValid())
        fail("no temporary folder");
    const QString logFile = folder.filePath(QStringLiteral("trace.log"));
    Bench::useLogSink(logFile); // every trace line of the exchanges is written

    BareRootServer rootService;
    BarePortManagerServer portService;
    BareEventsServer eventsService;
    Bench::BareServer rootServer(rootService);
    Bench::BareServer portServer(portService);
    Bench::BareServer eventsServer(eventsService);
    if (!rootServer.isListening() || !portServer.isListening() || !eventsServer.isListening())
        fail("a bare server does not listen");
    TestEventsProxy handlerEvents;
    FrameEventsProxy frameEvents;
    if (!handlerEvents.startServer(0) || !frameEvents.startServer(0))
        fail("the handler's callback server does not listen");
    // The URL the handler gives the service layer names "localhost", which the caller looks up for
    // every call; the same server by its address shows what the handler's side costs alone, and the
    // one that records nothing what the test server's recording adds to that.
    const std::string handlerEventsUrl = handlerEvents.getServerEndPoint().toStdString();
    const std::string handlerEventsAddressUrl =
        handlerEvents.getServerEndPoint().replace(QStringLiteral("//localhost:"), QStringLiteral("//127.0.0.1:")).toStdString();

    BareClient<ZerloServiceLayerRoot1Proxy> bareRoot(rootServer.url());
    BareClient<ZerloServiceLayerPortManager1Proxy> barePorts(portServer.url());
    BareClient<ZerloServiceLayerOmsiExEvents1Proxy> bareEventsClient(eventsServer.url());
    BareClient<ZerloServiceLayerOmsiExEvents1Proxy> handlerEventsClient(handlerEventsUrl);
    BareClient<ZerloServiceLayerOmsiExEvents1Proxy> handlerEventsAddressClient(handlerEventsAddressUrl);
    BareClient<ZerloServiceLayerOmsiExEvents1Proxy> frameEventsAddressClient(
        frameEvents.getServerEndPoint().replace(QStringLiteral("//localhost:"), QStringLiteral("//127.0.0.1:")).toStdString());
    RootProxy root(rootServer.port());
    PortManagerProxy ports(QString::fromStdString(portServer.url()));

    const auto getService = [&] {
        std::string url;
        expect(bareRoot.call([&](ZerloServiceLayerRoot1Proxy &c) { return c.GetService(ZslServiceNames::PortManager, url); })
                   == SOAP_OK,
               "bare GetService");
    };
    const auto getPort = [&] {
        int port = -1;
        expect(barePorts.call([&](ZerloServiceLayerPortManager1Proxy &c) { return c.GetPort(port); }) == SOAP_OK,
               "bare GetPort");
    };
    const auto progress = [](BareClient<ZerloServiceLayerOmsiExEvents1Proxy> &client) {
        int result = -1;
        expect(client.call([&](ZerloServiceLayerOmsiExEvents1Proxy &c) {
            return c.ProgressReport("action-17", 3, "Flashing", 50, 25, result);
        }) == SOAP_OK,
               "ProgressReport");
    };

    // The floor: the bytes of the same ProgressReport call and of the bare server's answer, over
    // plain sockets.
    Bench::RawExchange probe("");
    {
        BareClient<ZerloServiceLayerOmsiExEvents1Proxy> probeClient("http://127.0.0.1:" + std::to_string(probe.port()) + "/");
        int result = -1;
        probeClient.call([&](ZerloServiceLayerOmsiExEvents1Proxy &c) {
            return c.ProgressReport("action-17", 3, "Flashing", 50, 25, result); // no answer comes
        });
    }
    const std::string progressRequest = probe.lastRequest();
    const std::string progressAnswer = Bench::RawExchange::exchangeWith(eventsServer.port(), progressRequest);
    if (progressRequest.empty() || progressAnswer.find(" 200 OK") == std::string::npos)
        fail("the ProgressReport bytes could not be taken");
    Bench::RawExchange raw(progressAnswer);
    if (!raw.isListening())
        fail("the raw server does not listen");

    const std::vector<Bench::Operation> exchanges = {
        {"bare GetService", getService, 0},
        {"RootProxy::getIPPortManager", [&] { root.getIPPortManager(); }, 0},
        {"bare GetPort", getPort, 2},
        {"PortManagerProxy::getPort", [&] { ports.getPort(); }, 2},
        {"ProgressReport to a bare server", [&] { progress(bareEventsClient); }, 4},
        {"ProgressReport to the handler's server", [&] { progress(handlerEventsClient); }, 4},
        {"  the same at 127.0.0.1, not at localhost", [&] { progress(handlerEventsAddressClient); }, 4},
        {"  the same, its handler as the bare server's (no recording)", [&] { progress(frameEventsAddressClient); }, 4},
        {"  its bytes over plain sockets, no SOAP library",
         [&] { expect(raw.exchange(progressRequest) == progressAnswer, "the raw exchange"); }, 4},
    };
    printExchanges(exchanges, rounds, calls, logFile);
    printTraceRecords(rounds, std::max(1000, calls * 50), folder.filePath(QStringLiteral("records.log")));
    Bench::useLogSink(logFile);

    // Memory over a long run of calls of one client, fresh for the run.
    std::vector<std::pair<std::string, Bench::MemoryRun>> memory;
    {
        BareClient<ZerloServiceLayerRoot1Proxy> client(rootServer.url());
        memory.emplace_back("bare GetService", Bench::measureMemory(memoryCalls, memoryCalls / 20, [&] {
                                std::string url;
                                client.call([&](ZerloServiceLayerRoot1Proxy &c) {
                                    return c.GetService(ZslServiceNames::PortManager, url);
                                });
                            }));
    }
    {
        RootProxy proxy(rootServer.port());
        memory.emplace_back("RootProxy::getIPPortManager",
                            Bench::measureMemory(memoryCalls, memoryCalls / 20, [&] { proxy.getIPPortManager(); }));
    }
    {
        PortManagerProxy proxy(QString::fromStdString(portServer.url()));
        memory.emplace_back("PortManagerProxy::getPort",
                            Bench::measureMemory(memoryCalls, memoryCalls / 20, [&] { proxy.getPort(); }));
    }
    printMemory(memory, memoryCalls);
    return 0;
}
