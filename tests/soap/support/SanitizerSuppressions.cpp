// Built into the SOAP tests and the fuzz targets when they run under AddressSanitizer.
//
// gSOAP's runtime, on a duplicate id or an id of the wrong type in a message, copies the element's
// id onto itself (strncpy with the same source and destination, inside soap_id_enter and
// soap_id_nullify). The copy changes nothing, but the sanitizer reports any overlapping strncpy.
// The suppression is limited to those functions of the runtime, so every other overlap still
// fails the sanitized run.
extern "C" const char *__asan_default_suppressions()
{
    return "interceptor_via_fun:soap_id_enter\n"
           "interceptor_via_fun:soap_id_nullify\n";
}
