#pragma once
// Small pieces of wire form that gSOAP 2.8's generated code no longer produces by itself, and of
// safe reading it lacks; the build routes the generated serializers through them
// (GenerateSoap.cmake).
#include "stdsoap2.h"

#include <string>

/// Start tag of a SOAP-encoded array. With an arrayType in SOAP 1.1 the element carries
/// xsi:type="SOAP-ENC:Array" as well, as SOAP 1.1 encoding peers expect; without one (an array
/// with no storage) it is a plain start tag. Other SOAP versions keep gSOAP's own form.
int zsl_array_begin_out(struct soap *soap, const char *tag, int id, const char *arrayType, const char *offset);

/// Ends the reading of an array without a count that has failed: the items read so far, and the
/// slot of the item that failed, are saved where the runtime keeps the message's data (released
/// with it), and the array's block list is ended. A reference that the failed item noted still
/// points into live memory, and the array stays consistent (its __ptr holds its __size items),
/// also where the runtime ignores the failure and reads on (an unknown element with an id).
template <class T> void zsl_save_array_items(struct soap *soap, T **&items)
{
    items = static_cast<T **>(soap_save_block(soap, nullptr, nullptr, 1));
}

/// The same for an array of strings, whose items are objects held in place.
void zsl_save_array_items(struct soap *soap, std::string *&items);
