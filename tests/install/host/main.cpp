// A host program that knows the handler only through its installed package: it asks for the
// handler (which cannot start without a service layer, and says so through the callback
// object's signal), receives an exception through that signal, catches an exception that the
// library throws by its own class, and copies a record.
#include "Containers/DlCheckVersion.h"
#include "Exceptions/LibraryLoadException.h"
#include "OmsiService.h"
#include "PhoneInfo.h"
#include "ZslCallback.h"
#include "ZslHandler.h"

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

    // No service layer installed (the registry names none): no handler, and the reason once.
    qputenv("ZSL_REGISTRY_FILE", "/nonexistent/registry.ini");
    QList<int> startCodes;
    ZslCallback *library = ZslHandler::getCallback();
    const QMetaObject::Connection started = QObject::connect(
        library, &ZslCallback::exceptionSignal, [&startCodes](const ZsuException &e) { startCodes.append(e.code()); });
    ZslHandler::setLanguage(QStringLiteral("en"));
    if (ZslHandler::requestInstance() != nullptr)
        return failed("a handler started without a service layer");
    if (startCodes != QList<int>{500})
        return failed("the failed start was not reported once, as code 500");
    QObject::disconnect(started);
    ZslHandler::releaseInstance();
    if (ZslHandler::getCallback() != library)
        return failed("the callback object changed");

    PhoneInfo info;
    info.modelName_ = QStringLiteral("RM-100");
    if (QString::fromLatin1(OmsiService::staticMetaObject.className()) != QLatin1String("OmsiService"))
        return failed("the phone service's meta-object is not reachable");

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
