#include "WideNumbers.h"

namespace {

// The writer of the call being made in this thread.
thread_local WideNumbers *current = nullptr;

// What the generated call wrote for each wide number.
const QByteArray Placeholder = QByteArrayLiteral("0");

} // namespace

WideNumbers::WideNumbers(struct soap *ctx, const Numbers &numbers)
    : ctx_(ctx)
    , pending_(numbers)
    , omode_(ctx->omode)
    , post_(ctx->fpost)
    , send_(ctx->fsend)
{
    // The whole message in one buffer, so that each element is seen whole in one piece.
    soap_set_omode(ctx, SOAP_IO_BUFFER);
    ctx->fpost = &WideNumbers::post;
    ctx->fsend = &WideNumbers::send;
    current = this;
}

WideNumbers::~WideNumbers()
{
    ctx_->fpost = post_;
    ctx_->fsend = send_;
    ctx_->omode = omode_;
    current = nullptr;
}

bool WideNumbers::allWritten() const
{
    return pending_.isEmpty();
}

int WideNumbers::post(struct soap *ctx, const char *endpoint, const char *host, int port, const char *path,
                      const char *action, ULONG64 count)
{
    // The length the header announces is that of the message as it will go out.
    for (const auto &[element, number] : current->pending_)
        count += ULONG64(QByteArray::number(number).size() - Placeholder.size());
    return current->post_(ctx, endpoint, host, port, path, action, count);
}

int WideNumbers::send(struct soap *ctx, const char *data, size_t length)
{
    QByteArray text(data, qsizetype(length));
    for (auto it = current->pending_.begin(); it != current->pending_.end();) {
        const QByteArray open = '<' + it->first + '>';
        const QByteArray whole = open + Placeholder + "</" + it->first + '>';
        const qsizetype at = text.indexOf(whole);
        if (at < 0) {
            ++it;
            continue;
        }
        text.replace(at + open.size(), Placeholder.size(), QByteArray::number(it->second));
        it = current->pending_.erase(it);
    }
    return current->send_(ctx, text.constData(), size_t(text.size()));
}
