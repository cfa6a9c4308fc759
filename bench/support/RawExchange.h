#pragma once
// The floor under every exchange of the project: the bytes of one SOAP call and of its answer
// carried over a fresh loopback TCP connection by plain blocking sockets, with no SOAP library on
// either side. The server end listens on 127.0.0.1 in a thread of its own and answers every
// request (read to the end of its declared length) with the same bytes, then closes; the client
// end connects, sends, reads to the end and closes, as a gSOAP client does with one call a
// connection.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace Bench {

class RawExchange
{
public:
    /// Serves `answer` (a whole HTTP response) for every request.
    explicit RawExchange(std::string answer);
    ~RawExchange();
    RawExchange(const RawExchange &) = delete;
    RawExchange &operator=(const RawExchange &) = delete;

    bool isListening() const { return port_ > 0; }
    int port() const { return port_; }

    /// One exchange: `request` (a whole HTTP request) to this server; the answer's bytes, empty
    /// when the exchange failed.
    std::string exchange(const std::string &request) const { return exchangeWith(port_, request); }
    /// The same with any server on 127.0.0.1.
    static std::string exchangeWith(int port, const std::string &request);

    /// The last request this server received (read whole before it is answered, so a client's
    /// call has left it here when it returns); empty before the first.
    std::string lastRequest() const;

private:
    void serve();

    std::string answer_;
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_ {false};
    mutable std::mutex mutex_;
    std::string lastRequest_; // under mutex_
    std::thread thread_;
};

} // namespace Bench
