// A host program that knows the handler only through its installed package: it receives an
// exception through the callback object's signal, catches an exception that the library throws
// by its own class, and copies a record.
#include "Containers/DlCheckVersion.h"
#include "Exceptions/LibraryLoadException.h"
#include "ZslCallback.h"

#include <QCoreApplication>
#include <QList>

#include <cstdio>

namespace {

int failed(const char *what)
{
    std::fprintf(stderr, "FAILED: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    ZslCallback callback;
    QList<int> codes;
    QObject::connect(&callback, &ZslCallback::exceptionSignal,
                     [&codes](const ZsuException &exception) { codes.append(exception.code()); });
    callback.sendException(LibraryLoadException(QStringLiteral("not there")));
    if (codes != QList<int>{500})
        return failed("the exception signal did not reach the host");

    // Thrown inside the library (rethrow), caught here by its class.
    try {
        LibraryLoadException(QStringLiteral("not there")).rethrow(205, QStringLiteral("passed on"));
        return failed("rethrow returned");
    } catch (const LibraryLoadException &exception) {
        if (exception.code() != 205 || exception.firstCode() != 500)
            return failed("the exception lost its stack");
    } catch (...) {
        return failed("the exception was not caught by its class");
    }

    DlCheckVersion version;
    version.installPacketId_ = 4711;
    const DlCheckVersion copy = version;
    if (copy.installPacketId_ != 4711)
        return failed("a record did not copy");

    std::printf("the host built against the installed package runs\n");
    return 0;
}
