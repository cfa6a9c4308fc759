// Benchmark of the handler's memory over a long run (not a test; it asserts nothing): one handler
// in this process makes N facade operations against the stand-in service layer, which the real
// loader starts as a host process of its own (so that this process holds the handler and nothing
// of the service layer). Two runs, each with a handler and a host of its own: phone information
// only, and phone information and version checks in turn. For each: the memory of the process
// before the first operation, after the first 1,000 and at the end, and its growth between the
// last two. The trace lines go to a sink that discards them (written, N operations would fill
// gigabytes of disk; the sink keeps nothing in memory either way).
//
// Under LeakSanitizer (the sanitized build), a short run also shows that nothing leaks: the
// sanitizer reports at exit.
//
//   bench_memory [operations (100000)] [early operations (1000)]
#include "Checks.h"
#include "FigureTable.h"
#include "LogSinkChoice.h"
#include "MemoryUse.h"
#include "PhoneScenario.h"
#include "StandInInstallation.h"
#include "Summary.h"

#include "Containers/DlCheckVersion.h"
#include "PhoneInfo.h"
#include "ZslHandler.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Run
{
    const char *name;
    std::function<void(ZslHandler &, int)> operation; // the i-th operation of the run (from 0)
    Bench::MemoryUse start;
    Bench::MemoryRun run;
};

void getPhoneInfo(ZslHandler &handler)
{
    PhoneInfo info;
    Bench::expect(handler.getPhoneInfo(info) && info.connected_, "ZslHandler::getPhoneInfo");
}

void checkVersion(ZslHandler &handler)
{
    DlCheckVersion version;
    Bench::expect(handler.checkVersion(version) && version.newerVersionAvailable_ == 1, "ZslHandler::checkVersion");
}

std::string kib(long value)
{
    return value < 0 ? "?" : std::to_string(value);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int operations = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
    const int early = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, operations) : std::min(1000, operations);

    Bench::useLogSink(Bench::DiscardingSink);
    StandInInstallation installation;
    if (!installation.isValid())
        Bench::fail(installation.error().toStdString());
    installation.useScenario(Bench::phoneScenario());
    // The host's record file would grow with every operation: it keeps its record in memory only.
    qunsetenv("ZSL_EMULATOR_RECORD");

    std::vector<Run> runs = {
        {"phone information", [](ZslHandler &h, int) { getPhoneInfo(h); }, {}, {}},
        {"phone information and version checks in turn",
         [](ZslHandler &h, int i) { i % 2 == 0 ? getPhoneInfo(h) : checkVersion(h); }, {}, {}},
    };
    for (Run &run : runs) {
        ZslHandler *handler = ZslHandler::requestInstance();
        if (!handler)
            Bench::fail("the handler did not connect");
        run.start = Bench::MemoryUse::now();
        int i = 0;
        run.run = Bench::measureMemory(operations, early, [&] { run.operation(*handler, i++); });
        ZslHandler::releaseInstance();
    }

    std::printf("memory of the process over %d facade operations (one handler per run)\n\n", operations);
    Bench::FigureTable table({"operations", "after", "resident KiB", "peak KiB", "heap bytes"});
    for (const Run &run : runs) {
        const Bench::MemoryRun &m = run.run;
        const std::string peakNote = m.peakReset ? "" : " (of the process)";
        table.addRow({run.name, "0", kib(run.start.residentKiB), kib(run.start.peakKiB), std::to_string(run.start.heapBytes)});
        table.addRow({run.name, std::to_string(early), kib(m.early.residentKiB), kib(m.early.peakKiB) + peakNote,
                      std::to_string(m.early.heapBytes)});
        table.addRow({run.name, std::to_string(operations), kib(m.end.residentKiB), kib(m.end.peakKiB) + peakNote,
                      std::to_string(m.end.heapBytes)});
        table.addRow({run.name, "growth from " + std::to_string(early), kib(m.end.residentKiB - m.early.residentKiB),
                      kib(m.end.peakKiB - m.early.peakKiB), std::to_string(m.end.heapBytes - m.early.heapBytes)});

        const std::string what = std::string("resident KiB, ") + run.name + ": at 0 / " + std::to_string(early) + " / "
                                 + std::to_string(operations);
        Bench::addSummaryRow({"3", what,
                              kib(run.start.residentKiB) + " / " + kib(m.early.residentKiB) + " / "
                                  + kib(m.end.residentKiB)});
        Bench::addSummaryRow({"3",
                              std::string("resident growth KiB from ") + std::to_string(early) + " to "
                                  + std::to_string(operations) + ", " + run.name,
                              kib(m.end.residentKiB - m.early.residentKiB), "", "", "<= 1024"});
    }
    table.print();
    return 0;
}
