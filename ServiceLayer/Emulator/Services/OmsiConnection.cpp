/*
 * Serves a request with two gSOAP contexts copied from the listener's. The module's context reads
 * the HTTP header and tries its own operations; when none matches, the stream is lent to the
 * extension's context, which dispatches the same request. Whichever context answered goes to
 * SoapListener::finish with the result code, and both are destroyed last.
 */
#include "OmsiConnection.h"

#include "Services/OmsiExtensionEmulation.h"
#include "Services/OmsiModuleEmulation.h"

namespace OmsiConnection {

SoapListener::ConnectionFactory factory(EmulatorCore &core)
{
    return [&core](struct soap &master) -> SoapListener::Connection {
        auto module = std::make_shared<OmsiModuleEmulation>(master, core);
        // Each copy drops the listening socket, so that tearing the copy down cannot close the
        // listener's port.
        module->master = SOAP_INVALID_SOCKET;
        auto extension = std::make_shared<OmsiExtensionEmulation>(master, core);
        extension->master = SOAP_INVALID_SOCKET;
        // The extension gets the stream only if the request is for it.
        extension->socket = SOAP_INVALID_SOCKET;
        return [module, extension, &core] {
            ServiceEmulation *served = module.get();
            int rc = soap_begin_serve(module.get());
            if (rc == SOAP_OK) {
                rc = module->dispatch();
                if (rc == SOAP_NO_METHOD) {
                    soap_copy_stream(extension.get(), module.get());
                    // The credentials were read with the HTTP header, by the module's context.
                    extension->userid = module->userid;
                    extension->passwd = module->passwd;
                    served = extension.get();
                    rc = extension->dispatch();
                    if (rc != SOAP_OK && extension->error && extension->error < SOAP_STOP)
                        soap_send_fault(extension.get());
                    soap_closesock(extension.get());
                    soap_free_stream(extension.get());
                    // The socket was the extension's to close.
                    module->socket = SOAP_INVALID_SOCKET;
                } else if (rc != SOAP_OK && module->error && module->error < SOAP_STOP) {
                    soap_send_fault(module.get());
                }
            }
            soap_closesock(module.get());
            // Comes after the socket is closed and before destroy, while the context behind
            // `served` still holds its data.
            SoapListener::finish(core, *served, rc);
            extension->destroy();
            module->destroy();
        };
    };
}

} // namespace OmsiConnection
