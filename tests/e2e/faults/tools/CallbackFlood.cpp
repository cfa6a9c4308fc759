// zsl_callback_flood: another local process that floods one of the handler's callback servers
// with connections that do not carry the server's token, as a hostile or confused program on the
// same machine could. A test tool, not part of the handler.
//
//   zsl_callback_flood --port N [--seconds S] [--parallel K] [--mode requests|garbage|silent|partial|drip]
//                      [--hold-ms MS] [--drip-ms MS] [--reopen 1|0]
//
// requests: well-formed OMSI client calls (a progress report of an action of its own) under a
//           path of random characters, each on a connection of its own, the answer read whole;
// garbage:  a few hundred random bytes, then the connection is closed;
// silent:   the connection is opened and held without a byte for --hold-ms (default 1000), or
//           until the server closes it;
// partial:  the same, but "POST /" is sent at once, the start of a head that never goes on;
// drip:     the same, but one byte of an HTTP head is sent every --drip-ms (default 100).
// K connections (default 4) go on at once until S seconds (default 2) have passed, each opened
// again as soon as it has ended (with --reopen 0, each of the K is made once). Once each of the
// K has made its first connection, it prints "ready". At the end it prints one line,
// "connections <n> refused <r> faults <f> answered <a> failed <e>": connections made,
// connections refused, requests answered with a SOAP fault, requests answered otherwise, and
// connections that ended without an answer. Exit status 0, or 2 for bad arguments.
#include "ZslServiceNames.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Mode { Requests, Garbage, Silent, Partial, Drip };

struct Options
{
    int port = 0;
    double seconds = 2;
    int parallel = 4;
    Mode mode = Mode::Requests;
    int holdMs = 1000;
    int dripMs = 100;
    bool reopen = true;
};

struct Counts
{
    std::atomic<long> connections{0};
    std::atomic<long> refused{0};
    std::atomic<long> faults{0};
    std::atomic<long> answered{0};
    std::atomic<long> failed{0};
};

bool parse(int argc, char **argv, Options &options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        char *end = nullptr;
        if (name == "--port") {
            options.port = int(std::strtol(value.c_str(), &end, 10));
        } else if (name == "--seconds") {
            options.seconds = std::strtod(value.c_str(), &end);
        } else if (name == "--parallel") {
            options.parallel = int(std::strtol(value.c_str(), &end, 10));
        } else if (name == "--hold-ms") {
            options.holdMs = int(std::strtol(value.c_str(), &end, 10));
        } else if (name == "--drip-ms") {
            options.dripMs = int(std::strtol(value.c_str(), &end, 10));
        } else if (name == "--reopen") {
            options.reopen = std::strtol(value.c_str(), &end, 10) != 0;
        } else if (name == "--mode") {
            if (value == "requests")
                options.mode = Mode::Requests;
            else if (value == "garbage")
                options.mode = Mode::Garbage;
            else if (value == "silent")
                options.mode = Mode::Silent;
            else if (value == "partial")
                options.mode = Mode::Partial;
            else if (value == "drip")
                options.mode = Mode::Drip;
            else
                return false;
            continue;
        } else {
            return false;
        }
        if (!end || *end != '\0')
            return false;
    }
    return argc % 2 == 1 && options.port > 0 && options.port < 65536 && options.seconds > 0 && options.parallel > 0
           && options.parallel <= 256 && options.holdMs >= 0 && options.dripMs > 0;
}

std::string randomHex(std::mt19937 &random, int characters)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < characters; ++i)
        text += digits[random() % 16];
    return text;
}

// A progress report as the service layer sends one, under a path that names no server.
std::string request(std::mt19937 &random, int port)
{
    const std::string body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                                         " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
                                         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                                         " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:omsiclient20=\"")
                             + ZslServiceNames::OmsiClient
                             + "\"><SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                               "<omsiclient20:progressReport><actionID>Flood_"
                             + randomHex(random, 8)
                             + "</actionID><activityCode>1</activityCode><activityName>flood</activityName>"
                               "<activityProgress>1</activityProgress><totalActionProgress>1</totalActionProgress>"
                               "</omsiclient20:progressReport></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "POST /" + randomHex(random, 32) + "/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
           + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
           + "\r\nConnection: close\r\nSOAPAction: \"\"\r\n\r\n" + body;
}

bool sendAll(int fd, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// The whole answer, until the server closes the connection (or 30 s of silence).
std::string readAll(int fd)
{
    std::string answer;
    char buffer[4096];
    for (;;) {
        pollfd waiter{fd, POLLIN, 0};
        if (::poll(&waiter, 1, 30000) <= 0)
            return answer;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return answer;
        answer.append(buffer, size_t(n));
    }
}

// Holds the connection for --hold-ms, or until the server closes it; in drip mode one byte of an
// HTTP head goes out every --drip-ms meanwhile.
void hold(int fd, const Options &options)
{
    static const std::string head = "POST /callback/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.holdMs);
    size_t sent = 0;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return;
        long long wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        if (options.mode == Mode::Drip && wait > options.dripMs)
            wait = options.dripMs;
        pollfd waiter{fd, POLLIN, 0};
        const int ready = ::poll(&waiter, 1, int(wait));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0) {
            char byte;
            if (::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0 || waiter.revents & (POLLHUP | POLLERR))
                return; // the server closed it (or answered, which ends it as well)
            continue;
        }
        if (options.mode == Mode::Drip && ready == 0) {
            if (::send(fd, &head[sent % head.size()], 1, MSG_NOSIGNAL) != 1)
                return;
            ++sent;
        }
    }
}

void flood(const Options &options, unsigned seed, std::chrono::steady_clock::time_point end, Counts &counts)
{
    std::mt19937 random(seed);
    bool first = true;
    while (std::chrono::steady_clock::now() < end && (first || options.reopen)) {
        first = false;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(options.port));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ++counts.refused;
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ++counts.connections;
        switch (options.mode) {
        case Mode::Requests: {
            const std::string answer = sendAll(fd, request(random, options.port)) ? readAll(fd) : std::string();
            if (answer.empty())
                ++counts.failed;
            else if (answer.find("Fault>") != std::string::npos)
                ++counts.faults;
            else
                ++counts.answered;
            break;
        }
        case Mode::Garbage: {
            std::string bytes(256 + random() % 256, '\0');
            for (char &byte : bytes)
                byte = char(random());
            sendAll(fd, bytes);
            break;
        }
        case Mode::Partial:
            if (!sendAll(fd, "POST /"))
                break;
            hold(fd, options);
            break;
        case Mode::Silent:
        case Mode::Drip:
            hold(fd, options);
            break;
        }
        ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: zsl_callback_flood --port N [--seconds S] [--parallel K] "
                             "[--mode requests|garbage|silent|partial|drip] [--hold-ms MS] [--drip-ms MS] [--reopen 1|0]\n");
        return 2;
    }
    Counts counts;
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::milliseconds(static_cast<long long>(options.seconds * 1000));
    std::vector<std::thread> threads;
    for (int i = 0; i < options.parallel; ++i)
        threads.emplace_back(flood, std::cref(options), unsigned(std::random_device()()) + unsigned(i), end, std::ref(counts));
    while (counts.connections.load() + counts.refused.load() < options.parallel && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::thread &thread : threads)
        thread.join();
    std::printf("connections %ld refused %ld faults %ld answered %ld failed %ld\n", counts.connections.load(),
                counts.refused.load(), counts.faults.load(), counts.answered.load(), counts.failed.load());
    return 0;
}
