// Benchmark of the callback-server threads (not a test): the CPU time that three idle servers use,
// and how long stopping a server takes (the destructor's stop and join), for the handler's loop
// (blocking accept, woken by a pipe) and, for comparison, for a loop that polls accept() every
// 100 microseconds; how long the service layer's callback takes behind another local process's
// connections that lack the token (64 silent, 16 dripping a head; 100 silent ones reopened as
// soon as they are closed), against the same callback alone; how many of the service layer's
// callbacks, made one after another with its own time-outs, are lost behind a storm of local
// processes that each keep 256 connections open, silent or with a partial head, and reopen each
// as soon as it is closed, and how long the slowest of them took; and how much log a flood of
// refused requests writes. Prints its figures; asserts nothing about speed.
//
//   bench_callbackservers [idle seconds (5)] [stop rounds (50)] [stall rounds (10)]
//                         [storm callbacks (30)] [storm processes (14)] [flood seconds (12)]
#include "FigureTable.h"
#include "LogSinkChoice.h"
#include "RawSocket.h"
#include "Samples.h"
#include "Summary.h"
#include "TestEventsProxy.h"
#include "Transport/EmulatorSoapSetup.h"

#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Servers = 3;

// The loop that polls: accept() waits at most 100 microseconds, then the stop flag is looked at.
class PollingServer
{
public:
    PollingServer()
        : server_(ZslSoap::ContextMode)
    {
        server_.accept_timeout = -100;
        if (!soap_valid_socket(server_.bind(ZslSoap::LoopbackHost, 0, 100)))
            std::fprintf(stderr, "polling server: bind failed\n");
        thread_ = std::thread([this] {
            while (!stop_) {
                if (soap_valid_socket(server_.accept())) {
                    server_.serve();
                    soap_destroy(&server_);
                    soap_end(&server_);
                }
            }
        });
    }
    ~PollingServer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    ZerloServiceLayerOmsiExEvents1Service server_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

struct Figures
{
    double idleCpuPercent = 0; // of one core, for all servers together
    std::vector<double> stopMicroseconds;
};

template <class Make>
Figures measure(Make make, double idleSeconds, int rounds)
{
    Figures figures;
    {
        std::vector<std::unique_ptr<typename decltype(make())::element_type>> servers;
        for (int i = 0; i < Servers; ++i)
            servers.push_back(make());
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // settled
        const std::int64_t cpuBefore = Bench::processCpuNanoseconds();
        QElapsedTimer wall;
        wall.start();
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        const double cpu = double(Bench::processCpuNanoseconds() - cpuBefore) / 1e9;
        figures.idleCpuPercent = 100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9);
    }
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<typename decltype(make())::element_type>> servers;
        for (int i = 0; i < Servers; ++i)
            servers.push_back(make());
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // idle in accept
        for (auto &server : servers) {
            QElapsedTimer timer;
            timer.start();
            server.reset();
            figures.stopMicroseconds.push_back(double(timer.nsecsElapsed()) / 1e3);
        }
    }
    std::sort(figures.stopMicroseconds.begin(), figures.stopMicroseconds.end());
    return figures;
}

void print(const char *name, const Figures &figures)
{
    const std::vector<double> &stops = figures.stopMicroseconds;
    std::printf("%-34s idle CPU of %d servers: %8.3f %% of one core\n", name, Servers, figures.idleCpuPercent);
    if (!stops.empty())
        std::printf("%-34s stop and join, %zu servers: min %8.1f us, median %8.1f us, 99th %8.1f us, max %8.1f us\n",
                    name, stops.size(), stops.front(), stops[stops.size() / 2], stops[stops.size() * 99 / 100],
                    stops.back());
}

constexpr int SilentConnections = 64;
constexpr int DrippingConnections = 16;

// One ProgressReport callback as the service layer makes it, with its time-outs, timed in
// milliseconds; -1 if it failed (not connected in time, or refused).
double timedCallback(const std::string &url)
{
    ZerloServiceLayerOmsiExEvents1Proxy peer(ZslSoap::ContextMode);
    peer.soap_endpoint = url.c_str();
    peer.connect_timeout = EmulatorSoapSetup::CallbackConnectTimeoutSeconds;
    peer.send_timeout = EmulatorSoapSetup::CallbackSendTimeoutSeconds;
    peer.recv_timeout = EmulatorSoapSetup::CallbackReplyTimeoutSeconds;
    peer.transfer_timeout = EmulatorSoapSetup::CallbackReplyTimeoutSeconds;
    int result = -1;
    QElapsedTimer timer;
    timer.start();
    const int status = peer.ProgressReport("UpdatePhone01031415591", 1, "flashing", 10, 5, result);
    return status == SOAP_OK ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

// The callback, alone or behind the other process's connections, which are made first, each
// dripping one byte of a head every 100 ms where it drips, and kept open while the callback is made.
std::vector<double> stalledCallback(bool crowded, int rounds)
{
    std::vector<double> milliseconds;
    for (int round = 0; round < rounds; ++round) {
        TestEventsProxy proxy;
        if (!proxy.startServer(0))
            std::fprintf(stderr, "callback server: bind failed\n");
        std::vector<int> silent;
        std::vector<int> dripping;
        std::atomic<bool> done {false};
        std::thread dripper;
        if (crowded) {
            for (int i = 0; i < SilentConnections; ++i)
                silent.push_back(RawSocket::connectTo("127.0.0.1", proxy.getPort()));
            for (int i = 0; i < DrippingConnections; ++i)
                dripping.push_back(RawSocket::connectTo("127.0.0.1", proxy.getPort()));
            dripper = std::thread([&] {
                static const char head[] = "POST /callback/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
                for (size_t at = 0; !done; at = (at + 1) % (sizeof head - 1)) {
                    for (const int fd : dripping)
                        (void)::send(fd, head + at, 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // they are in before the callback
        }
        milliseconds.push_back(timedCallback(proxy.getServerEndPoint().toStdString()));
        done = true;
        if (dripper.joinable())
            dripper.join();
        for (const int fd : silent)
            ::close(fd);
        for (const int fd : dripping)
            ::close(fd);
    }
    return milliseconds;
}

// Other local processes, each running the flood tool against `port` until they are ended.
class Flood
{
public:
    Flood(int port, int processes, const QStringList &arguments)
    {
        for (int i = 0; i < processes; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QStringLiteral(ZSL_CALLBACK_FLOOD),
                           QStringList {"--port", QString::number(port), "--seconds", "3600"} + arguments);
            processes_.push_back(std::move(process));
        }
        // Each says "ready" once each of its connections has been made once; behind a server that
        // stopped accepting that may take long, and the figure is taken all the same.
        QElapsedTimer waited;
        waited.start();
        for (auto &process : processes_) {
            if (!process->waitForStarted(10000))
                std::fprintf(stderr, "flood tool did not start\n");
            while (!process->canReadLine() && waited.elapsed() < 20000)
                process->waitForReadyRead(100);
        }
    }
    ~Flood()
    {
        for (auto &process : processes_)
            process->kill();
        for (auto &process : processes_)
            process->waitForFinished(10000);
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

constexpr int ReopenedConnections = 100;
constexpr int StormConnectionsPerProcess = 256;

// A callback behind 100 silent connections of another process, each reopened as soon as the server
// closes it, in milliseconds; -1 if it failed.
double callbackBehindReopened()
{
    TestEventsProxy proxy;
    if (!proxy.startServer(0))
        std::fprintf(stderr, "callback server: bind failed\n");
    Flood flood(proxy.getPort(), 1,
                {"--mode", "silent", "--parallel", QString::number(ReopenedConnections), "--reopen", "1", "--hold-ms",
                 "600000"});
    return timedCallback(proxy.getServerEndPoint().toStdString());
}

struct StormFigure
{
    int callbacks = 0;
    int lost = 0;
    double longestMs = 0; // of the callbacks answered
    double cpuPercent = 0; // of one core, this process's (the server's, chiefly), from the storm's height on
};

// The service layer's callbacks, one after another, behind `processes` local processes that each
// keep 256 connections open (silent, or having sent "POST /") and reopen each at once once closed.
StormFigure callbacksBehindStorm(const QString &mode, int processes, int callbacks)
{
    TestEventsProxy proxy;
    if (!proxy.startServer(0))
        std::fprintf(stderr, "callback server: bind failed\n");
    StormFigure figure;
    Flood flood(proxy.getPort(), processes,
                {"--mode", mode, "--parallel", QString::number(StormConnectionsPerProcess), "--reopen", "1",
                 "--hold-ms", "600000"});
    // The storm at its height: past its first connections, and past those the kernel held back
    // for a second because they sent nothing.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::int64_t cpuBefore = Bench::processCpuNanoseconds();
    const std::int64_t wallBefore = Bench::nowNanoseconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string url = proxy.getServerEndPoint().toStdString();
    for (int i = 0; i < callbacks; ++i) {
        const double ms = timedCallback(url);
        ++figure.callbacks;
        if (ms < 0)
            ++figure.lost;
        else
            figure.longestMs = std::max(figure.longestMs, ms);
    }
    figure.cpuPercent = 100.0 * double(Bench::processCpuNanoseconds() - cpuBefore)
                        / double(std::max<std::int64_t>(1, Bench::nowNanoseconds() - wallBefore));
    return figure;
}

// Bytes of log per second while another process sends refused requests as fast as the server
// answers them (4 at a time), the summary written when the server stops included.
double refusalLogBytesPerSecond(double seconds)
{
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("refusals.log"));
    Bench::useLogSink(log);
    QElapsedTimer timer;
    {
        TestEventsProxy proxy;
        if (!proxy.startServer(0))
            std::fprintf(stderr, "callback server: bind failed\n");
        timer.start();
        QProcess flood;
        flood.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        flood.start(QStringLiteral(ZSL_CALLBACK_FLOOD), {"--port", QString::number(proxy.getPort()), "--seconds",
                                                         QString::number(seconds), "--parallel", "4", "--mode", "requests"});
        flood.waitForFinished(int(seconds * 1000) + 30000);
        std::printf("refusal flood: %s", flood.readAllStandardOutput().constData());
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    Bench::useLogSink(Bench::DiscardingSink);
    return double(QFileInfo(log).size()) / elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
    const int stallRounds = argc > 3 ? std::atoi(argv[3]) : 10;
    const int stormCallbacks = argc > 4 ? std::atoi(argv[4]) : 30;
    const int stormProcesses = argc > 5 ? std::atoi(argv[5]) : 14;
    const double floodSeconds = argc > 6 ? std::atof(argv[6]) : 12.0;

    const Figures handler = measure(
        [] {
            auto proxy = std::make_unique<TestEventsProxy>();
            if (!proxy->startServer(0))
                std::fprintf(stderr, "callback server: bind failed\n");
            return proxy;
        },
        idleSeconds, rounds);
    const Figures polling = measure([] { return std::make_unique<PollingServer>(); }, idleSeconds, rounds);

    std::printf("idle %.1f s, %d stop rounds\n", idleSeconds, rounds);
    print("handler (blocking accept, woken)", handler);
    print("polling accept every 100 us", polling);

    const std::string servers = std::to_string(Servers);
    Bench::addSummaryRow({"5", "idle CPU of " + servers + " callback servers, % of one core",
                          Bench::FigureTable::number(handler.idleCpuPercent, 3)});
    Bench::addSummaryRow({"5", "  the same, " + servers + " loops polling accept every 100 us",
                          Bench::FigureTable::number(polling.idleCpuPercent, 3)});
    const std::vector<double> &stops = handler.stopMicroseconds;
    if (!stops.empty()) {
        Bench::addSummaryRow({"5", "stop and join of one callback server, us (lowest, highest: of all stops)",
                              Bench::FigureTable::number(stops[stops.size() / 2]),
                              Bench::FigureTable::number(stops.front()), Bench::FigureTable::number(stops.back())});
    }

    Bench::Samples alone;
    Bench::Samples crowded;
    Bench::Samples reopened;
    for (int round = 0; round < stallRounds; ++round) {
        // Taking turns, so that all see the same machine.
        for (const double ms : stalledCallback(false, 1))
            alone.addRound(ms);
        for (const double ms : stalledCallback(true, 1))
            crowded.addRound(ms);
        reopened.addRound(callbackBehindReopened());
    }
    if (stallRounds > 0) {
        std::printf("a callback alone: median %.3f ms (lowest %.3f, highest %.3f); behind %d silent and %d dripping "
                    "connections: median %.3f ms (lowest %.3f, highest %.3f); -1 is a failed callback\n",
                    alone.median(), alone.lowest(), alone.highest(), SilentConnections,
                    DrippingConnections, crowded.median(), crowded.lowest(), crowded.highest());
        Bench::addSummaryRow("5", "a callback alone, ms", alone, 3);
        Bench::addSummaryRow("5", "a callback behind " + std::to_string(SilentConnections) + " silent and "
                                      + std::to_string(DrippingConnections) + " dripping connections, ms",
                             crowded, 3, "<= 2000");
        std::printf("a callback behind %d silent connections reopened once closed: median %.3f ms (lowest %.3f, "
                    "highest %.3f)\n", ReopenedConnections, reopened.median(), reopened.lowest(), reopened.highest());
        Bench::addSummaryRow("5", "a callback behind " + std::to_string(ReopenedConnections)
                                      + " silent connections, each reopened once closed, ms",
                             reopened, 3, "<= 2000");
    }

    if (stormCallbacks > 0 && stormProcesses > 0) {
        const std::string storm = std::to_string(stormProcesses) + " x " + std::to_string(StormConnectionsPerProcess);
        for (const char *mode : {"silent", "partial"}) {
            const StormFigure figure = callbacksBehindStorm(QString::fromLatin1(mode), stormProcesses, stormCallbacks);
            const std::string what = std::string(mode) == "silent" ? "silent" : "partial-head (\"POST /\")";
            std::printf("%d callbacks one after another behind %s %s connections reopened once closed: %d lost, "
                        "the slowest answered in %.1f ms; CPU of the server's process meanwhile %.1f %% of one core\n",
                        figure.callbacks, storm.c_str(), what.c_str(), figure.lost, figure.longestMs, figure.cpuPercent);
            Bench::addSummaryRow({"5", "callbacks lost of " + std::to_string(figure.callbacks) + " behind " + storm
                                           + " " + what + " connections, reopened (5 s to connect)",
                                  std::to_string(figure.lost), "", "", "0"});
            Bench::addSummaryRow({"5", "  the slowest of them answered, ms", Bench::FigureTable::number(figure.longestMs),
                                  "", "", "<= 2000"});
        }
    }

    if (floodSeconds > 0) {
        const double bytes = refusalLogBytesPerSecond(floodSeconds);
        std::printf("log written during a flood of refused requests (4 at a time, %.1f s): %.0f bytes/s\n",
                    floodSeconds, bytes);
        Bench::addSummaryRow({"5", "log written during a flood of refused requests, KB/s",
                              Bench::FigureTable::number(bytes / 1000, 2), "", "", "<= 20"});
    }
    return 0;
}
