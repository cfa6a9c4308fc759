#pragma once
// Callback numbers wider than the wire's 32 bits. The generated clients can only write 32-bit
// numbers, but a peer whose numbers are wider (a download of more than 2 GiB) writes them in
// full; so that a scenario can send what such a peer would, a context under a WideNumbers
// writes the given numbers into their elements in place of what the generated call put there.
//
//     WideNumbers wide(&proxy, {{"DownloadedSize", 3000000000}});   // the call passes 0 for it
//     int error = proxy.ProgressReport(..., 0, result);
//     if (!wide.allWritten()) ... the message was not as expected ...
#include "stdsoap2.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <climits>

class WideNumbers
{
public:
    /// The element (by its local name) and the number it carries.
    using Numbers = QList<QPair<QByteArray, qint64>>;

    /// Installs the writer in `ctx` for the calls made while it lives (in this thread). Each
    /// element must appear once, and the call must write 0 into it.
    WideNumbers(struct soap *ctx, const Numbers &numbers);
    ~WideNumbers();
    WideNumbers(const WideNumbers &) = delete;
    WideNumbers &operator=(const WideNumbers &) = delete;

    /// Whether every number was written.
    bool allWritten() const;

    /// Whether `value` needs this writer (does not fit in 32 bits).
    static bool isWide(qint64 value) { return value < INT_MIN || value > INT_MAX; }

private:
    static int post(struct soap *ctx, const char *endpoint, const char *host, int port, const char *path,
                    const char *action, ULONG64 count);
    static int send(struct soap *ctx, const char *data, size_t length);

    struct soap *ctx_;
    Numbers pending_;
    soap_mode omode_;
    int (*post_)(struct soap *, const char *, const char *, int, const char *, const char *, ULONG64);
    int (*send_)(struct soap *, const char *, size_t);
};
