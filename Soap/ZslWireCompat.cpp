/*
 * Writes a SOAP 1.1 array's start tag piece by piece, and gathers a block list of strings into one
 * context-managed array.
 */
#include "ZslWireCompat.h"

#include "soapH.h"

int zsl_array_begin_out(struct soap *soap, const char *tag, int id, const char *arrayType, const char *offset)
{
    if (!arrayType || !*arrayType || soap->version != 1)
        return soap_array_begin_out(soap, tag, id, arrayType, offset);
    // The tag stays open for the attributes below until soap_element_start_end_out closes it.
    if (soap_element(soap, tag, id, "SOAP-ENC:Array"))
        return soap->error;
    if (offset && soap_attribute(soap, "SOAP-ENC:offset", offset))
        return soap->error;
    if (soap_attribute(soap, "SOAP-ENC:arrayType", arrayType))
        return soap->error;
    return soap_element_start_end_out(soap, nullptr);
}

void zsl_save_array_items(struct soap *soap, std::string *&items)
{
    // The size is in bytes: with 32-byte strings, 96 gives 3 items.
    const size_t count = soap->blist->size / sizeof(std::string);
    items = count ? soap_new_std__string(soap, int(count)) : nullptr;
    // Without an array to fill, the list is still ended.
    if (items)
        soap_block<std::string>::save(soap, nullptr, items);
    else
        soap_block<std::string>::end(soap, nullptr);
}
