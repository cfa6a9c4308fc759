#pragma once
// Steps of the generated client proxies and servers that gSOAP 2.8 takes differently from the
// form the service layer and the handler expect. The build routes the generated code through them
// (GenerateSoap.cmake); nothing else needs to call them.
#include "stdsoap2.h"

namespace ZslSoap {

/// The generated servers' bind(): a null host means the loopback address, never every interface
/// (gSOAP itself listens on all interfaces when given no host). A host given explicitly is used
/// as it is.
SOAP_SOCKET bindLoopback(struct soap *soap, const char *host, int port, int backlog);

/// The generated proxies' first look at an answer's Body: a Fault there is read and its status
/// returned (SOAP_OK when the Body holds something else). The status follows the Fault code's
/// namespace, whatever prefix the peer's envelope gives it: soap:Client is a client fault, as
/// SOAP-ENV:Client is (gSOAP itself goes by the prefix the message declares, and takes any other
/// for a generic fault).
int recvFault(struct soap *soap);

/// The generated proxies' answer to a response element that could not be read. A Fault in its
/// place is read and its status returned, as gSOAP does. When the Body holds neither the expected
/// response nor a Fault, gSOAP 2.8 returns the HTTP status (200); this keeps the reading error
/// instead (SOAP_TAG_MISMATCH for another element, SOAP_NO_TAG for an empty Body), with a client
/// fault that describes it, so that a wrong answer is reported as what it is. A Fault's status
/// follows its code as in recvFault().
int recvAnswerFault(struct soap *soap);

} // namespace ZslSoap
