// Benchmark of one request through the whole handler (not a test; it asserts nothing):
// ZslHandler::getPhoneInfo against the service-layer emulator in this process -- one request, its
// immediate answer, one result callback -- beside the same exchange made with the generated client
// and a bare generated callback server, no handler code in between (BareOmsiClient). The two take
// turns call by call (TakingTurns.h), first with every trace line of the handler written to a
// file, then with a sink that discards them. Build it in a release tree.
//
//   bench_request [rounds (5)] [calls per round (1000)]
#include "BareOmsiClient.h"
#include "Checks.h"
#include "FigureTable.h"
#include "InProcessServiceLayer.h"
#include "LogSinkChoice.h"
#include "PhoneScenario.h"
#include "Summary.h"
#include "TakingTurns.h"

#include "PhoneInfo.h"
#include "ZslHandler.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

    QTemporaryDir folder;
    if (!folder.isValid())
        Bench::fail("no temporary folder");
    const QString logFile = folder.filePath(QStringLiteral("trace.log"));
    Bench::useLogSink(logFile);

    Bench::InProcessServiceLayer serviceLayer(Bench::phoneScenario());
    ZslHandler &handler = serviceLayer.handler();
    PhoneInfo info;
    // The first call makes the phone service (logged in, the connections listed): not measured.
    Bench::expect(handler.getPhoneInfo(info) && info.connected_, "the first ZslHandler::getPhoneInfo");

    Bench::BareOmsiClient bare(serviceLayer.omsiModuleUrl());
    Bench::expect(bare.isListening() && bare.login(), "the bare client's login");

    const std::vector<Bench::Operation> exchanges = {
        {"bare: generated client, bare callback server",
         [&] { Bench::expect(bare.getPhoneInfo(Bench::BenchPhone::ConnectionId), "the bare getPhoneInfo"); }, 0},
        {"ZslHandler::getPhoneInfo", [&] { Bench::expect(handler.getPhoneInfo(info), "ZslHandler::getPhoneInfo"); }, 0},
    };

    std::printf("getPhoneInfo, request and callback: %d rounds of %d calls each, taking turns; x and + us: over the "
                "bare exchange, from pairs of calls; CPU: of the whole process (client, emulator, server)\n",
                rounds, calls);
    for (const Bench::SinkFigures &bySink :
         Bench::measureInTurnsWithEachSink(exchanges, rounds, calls, std::min(calls, 200), logFile)) {
        const std::vector<Bench::OperationFigures> &figures = bySink.figures;
        const std::string sink = " (" + bySink.sinkName + ")";
        Bench::addSummaryRow("1", "request and callback, bare exchange, us" + sink, figures[0].wall, 1);
        Bench::addSummaryRow("1", "request and callback, ZslHandler::getPhoneInfo, us" + sink, figures[1].wall, 1);
        Bench::addSummaryRow("1", "request and callback, facade / bare" + sink, figures[1].ratios, 3, "<= 1.3");
    }
    return 0;
}
