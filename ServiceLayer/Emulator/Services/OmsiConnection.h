#pragma once
// A connection to the OMSI module's URL, where the OMSI extension is served as well: the request
// is offered to the module first and, when no module operation matches it, to the extension on
// the same stream (gSOAP's way of chaining services on one port).
#include "Transport/SoapListener.h"

namespace OmsiConnection {

SoapListener::ConnectionFactory factory(EmulatorCore &core);

} // namespace OmsiConnection
