#include "CallbackHead.h"

#include <cstring>

namespace ZslSoap {

namespace {

bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isBlank(unsigned char c)
{
    return c <= 32;
}

} // namespace

bool pathCarriesToken(const char *path, std::size_t length, const std::string &token)
{
    if (!path || length == 0 || path[0] != '/' || length < 1 + token.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(path[1 + i] ^ token[i]);
    if (difference != 0)
        return false;
    if (length == 1 + token.size())
        return true;
    const char after = path[1 + token.size()];
    return after == '/' || after == '?';
}

CallbackHead::CallbackHead(const std::string &token)
    : token_(token)
{}

std::size_t CallbackHead::room() const
{
    return received_.size() < MaxLength ? MaxLength - received_.size() : 0;
}

CallbackHead::Verdict CallbackHead::refuse(CallbackRefusal why)
{
    refusal_ = why;
    return verdict_ = Verdict::Refused;
}

// The request line is received_[requestLine_, end): a method of letters, blanks, then the path up
// to the protocol version ("HTTP/"), as gSOAP takes it apart.
CallbackHead::Verdict CallbackHead::judgeRequestLine(std::size_t end)
{
    const char *line = received_.data() + requestLine_;
    const std::size_t length = end - requestLine_;
    std::size_t i = 0;
    while (i < length && isLetter(static_cast<unsigned char>(line[i])))
        ++i;
    if (i == 0 || i == length || line[i] != ' ')
        return refuse(CallbackRefusal::NotARequest);
    while (i < length && isBlank(static_cast<unsigned char>(line[i])))
        ++i;
    const char *version = nullptr;
    for (std::size_t j = i; j + 5 <= length; ++j) {
        if (std::memcmp(line + j, "HTTP/", 5) == 0) {
            version = line + j;
            break;
        }
    }
    if (!version)
        return refuse(CallbackRefusal::NotARequest);
    std::size_t pathLength = static_cast<std::size_t>(version - (line + i));
    while (pathLength > 0 && isBlank(static_cast<unsigned char>(line[i + pathLength - 1])))
        --pathLength;
    if (!pathCarriesToken(line + i, pathLength, token_))
        return refuse(CallbackRefusal::WrongPath);
    return Verdict::Incomplete;
}

CallbackHead::Verdict CallbackHead::take(const char *data, std::size_t size)
{
    if (size)
        received_.append(data, size);
    if (verdict_ != Verdict::Incomplete)
        return verdict_;
    for (; scanned_ < received_.size() && scanned_ < MaxLength; ++scanned_) {
        const auto c = static_cast<unsigned char>(received_[scanned_]);
        if (requestLine_ == std::string::npos) {
            // Blanks before the request line are skipped; anything but a letter next means the
            // bytes are no HTTP head (gSOAP would parse them as the message itself).
            if (isBlank(c))
                continue;
            if (!isLetter(c))
                return refuse(CallbackRefusal::NoHttpHead);
            requestLine_ = lineStart_ = scanned_;
        }
        if (c != '\n')
            continue;
        std::size_t end = scanned_;
        if (end > lineStart_ && received_[end - 1] == '\r')
            --end;
        if (!requestLineJudged_) {
            requestLineJudged_ = true;
            if (judgeRequestLine(end) == Verdict::Refused)
                return verdict_;
        } else if (end == lineStart_) {
            ++scanned_;
            return verdict_ = Verdict::Admitted;
        }
        lineStart_ = scanned_ + 1;
    }
    if (scanned_ >= MaxLength)
        return refuse(CallbackRefusal::HeadTooLong);
    return verdict_;
}

} // namespace ZslSoap
