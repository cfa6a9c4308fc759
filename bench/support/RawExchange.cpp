/*
 * Carries one request and one answer over loopback TCP, as server and as client. The constructor
 * opens the listener and starts serve(), which reads a request, stores it, sends the answer and
 * closes; exchangeWith() is the client's side. Both use sendAll() and readMessage(), so they agree
 * on where a message ends.
 */
#include "RawExchange.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Bench {

namespace {

// send() may take only part of the bytes, so the loop goes on from the first unsent one.
// MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE would by
// default end the program.
bool sendAll(int socket, const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// An HTTP message read to the end of its head and its declared body (or to the peer's close).
std::string readMessage(int socket)
{
    std::string bytes;
    char buffer[4096];
    // npos means that no length is known yet, so reading goes on until the peer closes.
    std::size_t wanted = std::string::npos;
    while (bytes.size() < wanted) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A close and an error both end the reading; the bytes that came so far are returned.
        if (n <= 0)
            break;
        bytes.append(buffer, std::size_t(n));
        const std::size_t headEnd = bytes.find("\r\n\r\n");
        if (wanted == std::string::npos && headEnd != std::string::npos) {
            const std::size_t field = bytes.find("Content-Length: ");
            // The 16 skips "Content-Length: " itself. If the blank line is found at byte 100 and
            // the length is 50, 100 + 4 + 50 = 154 bytes are wanted.
            if (field != std::string::npos && field < headEnd)
                wanted = headEnd + 4 + std::strtoul(bytes.c_str() + field + 16, nullptr, 10);
        }
    }
    return bytes;
}

sockaddr_in loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

RawExchange::RawExchange(std::string answer)
    : answer_(std::move(answer))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return;
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the system choose, and getsockname() writes the choice back into `address`. If a
    // step fails, port_ stays -1 and no thread starts.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener_, 100) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawExchange::~RawExchange()
{
    stop_ = true;
    if (listener_ >= 0)
        ::shutdown(listener_, SHUT_RDWR); // a blocked accept() returns at once
    if (thread_.joinable())
        thread_.join();
    // Closed only after the join, since serve() uses the descriptor until it ends; its number
    // could otherwise be reused for another file or socket.
    if (listener_ >= 0)
        ::close(listener_);
}

void RawExchange::serve()
{
    pthread_setname_np(pthread_self(), "raw server"); // for profiles
    while (!stop_) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno != EINTR && !stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // not a busy loop on errors
            continue;
        }
        // Read outside the lock, so that lastRequest() does not wait for a slow client.
        const std::string request = readMessage(connection);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastRequest_ = request;
        }
        sendAll(connection, answer_);
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }
}

std::string RawExchange::exchangeWith(int port, const std::string &request)
{
    const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return {};
    const sockaddr_in address = loopback(port);
    std::string answer;
    // A failed connect or send skips the reading and leaves the answer empty.
    if (::connect(connection, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && sendAll(connection, request))
        answer = readMessage(connection);
    ::close(connection);
    return answer;
}

std::string RawExchange::lastRequest() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastRequest_;
}

} // namespace Bench
