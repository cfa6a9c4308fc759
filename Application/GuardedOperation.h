#pragma once
// The failure policy of the services' request operations and constructors: a failure goes on
// with the operation's own (code, text) pushed onto its stack, a ZsuException keeping its class;
// anything outside the exception family becomes an UnknownException whose only pair is the
// operation's. What is caught is logged at level 2 with the operation's trace:
//
//     GuardedOperation::run(zslTrace_, FailureCodes::UpdatePhone, tr("Updating phone failed"), [&] {
//         ...
//     });
#include "DebugTraceScope.h"
#include "Exceptions/ZsuException.h"

#include <QString>

#include <exception>

namespace GuardedOperation {

void logPassedOn(const DebugTraceScope &trace, const ZsuException &e);
[[noreturn]] void throwUnknown(const DebugTraceScope &trace, int code, const QString &text, const std::exception *e);

template <class Body>
auto run(const DebugTraceScope &trace, int code, const QString &text, Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (ZsuException &e) {
        logPassedOn(trace, e);
        e.rethrow(code, text);
        throw; // not reached (rethrow() throws), but the compiler cannot see through the virtual call
    } catch (const std::exception &e) {
        throwUnknown(trace, code, text, &e);
    } catch (...) {
        throwUnknown(trace, code, text, nullptr);
    }
}

} // namespace GuardedOperation
