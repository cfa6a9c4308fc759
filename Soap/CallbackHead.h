#pragma once
// The judgement of a callback connection's HTTP head, made on its bytes as they arrive and before
// any of them reaches gSOAP: a connection goes on only once its whole head is in and its request
// line names the server's path token. Used by the callback servers' admission (CallbackGate.cpp)
// and by the fuzz targets, so both judge heads the same way.
//
// The rules are those of gSOAP's own reading of a head: blanks before the request line are
// skipped, a line ends with LF (a CR before it is dropped), the head ends with an empty line; the
// request line is a method, blanks, the path, blanks and the protocol version.
#include <cstddef>
#include <string>

namespace ZslSoap {

enum class CallbackRefusal {
    NoHttpHead,  ///< the request starts with something other than an HTTP head
    NotARequest, ///< the head is no HTTP request line (a status line, or no method)
    WrongPath,   ///< the request's path does not carry the token
    HeadTooLong, ///< the head goes on past the longest one accepted
    HeadTooSlow, ///< the head was not complete within its time, or the peer closed before
    Crowded,     ///< other connections were waiting for their heads and this one waited longest
};

/// A path that names the server: "/<token>", alone or followed by "/" or "?" and more. The token
/// is compared in constant time.
bool pathCarriesToken(const char *path, std::size_t length, const std::string &token);

class CallbackHead
{
public:
    enum class Verdict { Incomplete, Admitted, Refused };

    /// Longest head accepted, request line and header fields together. The service layer's heads
    /// are a few hundred bytes; gSOAP reads no header line longer than 8 KiB (SOAP_HDRLEN).
    static constexpr std::size_t MaxLength = 16 * 1024;

    explicit CallbackHead(const std::string &token);

    /// Takes the next bytes of the connection and judges what has come so far: refused as soon as
    /// the first byte or the request line shows it, admitted once the whole head has come. Bytes
    /// after a verdict are kept (they are the start of the body) but not judged.
    Verdict take(const char *data, std::size_t size);

    Verdict verdict() const { return verdict_; }
    /// Why the head was refused (meaningful once verdict() is Refused).
    CallbackRefusal refusal() const { return refusal_; }
    /// Every byte taken so far, the head and whatever came after it.
    const std::string &received() const { return received_; }
    /// How many more bytes the head may still need before it is too long.
    std::size_t room() const;

private:
    Verdict refuse(CallbackRefusal why);
    Verdict judgeRequestLine(std::size_t end);

    const std::string &token_;
    std::string received_;
    std::size_t scanned_ = 0;     // bytes looked at for the end of a line
    std::size_t lineStart_ = 0;   // start of the line being read
    std::size_t requestLine_ = std::string::npos; // where the request line starts, once seen
    bool requestLineJudged_ = false;
    Verdict verdict_ = Verdict::Incomplete;
    CallbackRefusal refusal_ = CallbackRefusal::NoHttpHead;
};

} // namespace ZslSoap
