// Figure 7: the CPU time that one crafted message of the largest size costs a callback server (a
// request that has got past the token check) and a client (an answer to its call), for each shape
// crafted to cost a reader much per byte; the worst shape's figure goes into the summary. The CPU
// time is the whole process's over the exchange, the sending side's included.
//
//     bench_hostile [rounds] [MiB]     defaults: 3 rounds, the largest message a context takes
#include "CraftedMessages.h"
#include "FigureTable.h"
#include "LoopbackServer.h"
#include "RawPeer.h"
#include "RawSocket.h"
#include "RecordingDownloadEventsServer.h"
#include "Samples.h"
#include "SoapContextSetup.h"
#include "Summary.h"
#include "soapZerloServiceLayerRoot1Proxy.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU milliseconds of one request served.
double serverCost(const QByteArray &request)
{
    RecordingDownloadEventsServer handler;
    LoopbackServer loop(handler);
    const Bench::RunTime time = Bench::timeOnce([&] {
        const int fd = RawSocket::connectTo("127.0.0.1", loop.port());
        RawSocket::sendAll(fd, request);
        RawSocket::readToEnd(fd);
        ::close(fd);
        loop.waitForServed(1);
    });
    return time.cpu / 1000;
}

// CPU milliseconds of one client call reading the answer.
double clientCost(const QByteArray &answer)
{
    RawPeer peer([&answer](RawPeer &, int fd) {
        RawSocket::readHttpMessage(fd);
        RawSocket::sendAll(fd, answer);
        RawSocket::readToEnd(fd);
    });
    ZerloServiceLayerRoot1Proxy root(ZslSoap::ContextMode);
    root.soap_endpoint = peer.url();
    const Bench::RunTime time = Bench::timeOnce([&] {
        std::string url;
        root.GetService("http://zerlo.example/servicelayer/portmanager1/", url);
    });
    return time.cpu / 1000;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::size_t bytes = argc > 2 ? std::size_t(std::atof(argv[2]) * 1024 * 1024) : ZslSoap::MaxMessageLength - 4096;

    std::printf("One crafted message of %.1f MiB: CPU time of the exchange, median of %d rounds, ms\n\n",
                double(bytes) / (1024 * 1024), rounds);
    Bench::FigureTable table({"shape", "server", "client"});
    double worstServer = 0;
    double worstClient = 0;
    for (const CraftedMessages::Shape &shape : CraftedMessages::costly()) {
        const QByteArray request = RawSocket::httpPost(QByteArray::fromStdString(
            shape.envelope("dwe1:GetListOfTplFilesResult", "<SessionID>s</SessionID>", bytes)));
        const QByteArray answer = RawSocket::httpAnswer(
            "200 OK", "text/xml; charset=utf-8",
            QByteArray::fromStdString(shape.envelope("root1:GetServiceResponse", "<ServerURL>u</ServerURL>", bytes)));
        std::vector<double> server, client;
        for (int round = 0; round < rounds; ++round) {
            server.push_back(serverCost(request));
            client.push_back(clientCost(answer));
        }
        worstServer = std::max(worstServer, median(server));
        worstClient = std::max(worstClient, median(client));
        table.addRow({shape.name, Bench::FigureTable::number(median(server)), Bench::FigureTable::number(median(client))});
    }
    table.print();
    Bench::addSummaryRow({"7", "CPU of the worst crafted message (16 MiB) at a callback server, ms",
                          Bench::FigureTable::number(worstServer), "", "", "<= 1000"});
    Bench::addSummaryRow({"7", "  the same at a client reading it as its answer, ms", Bench::FigureTable::number(worstClient),
                          "", "", "<= 1000"});
    return 0;
}
