#pragma once
// Per-context state kept with a gSOAP context as a plugin: the runtime copies it with the
// context and deletes it with the context. The project's hooks (SoapContextSetup.cpp,
// CallbackGate.cpp) keep there the hooks they stand in front of, and what else they need.
#include "stdsoap2.h"

#include <new>

namespace ZslSoap::Plugin {

/// The state of type T that the plugin `id` keeps with `soap`, or null.
template <class T> T *stateOf(struct soap *soap, const char *id)
{
    return static_cast<T *>(soap_lookup_plugin(soap, id));
}

template <class T> int copyState(struct soap *, struct soap_plugin *copy, struct soap_plugin *original)
{
    copy->data = new (std::nothrow) T(*static_cast<T *>(original->data));
    return copy->data ? SOAP_OK : SOAP_EOM;
}

template <class T> void deleteState(struct soap *, struct soap_plugin *plugin)
{
    delete static_cast<T *>(plugin->data);
    plugin->data = nullptr;
}

/// Fills in `plugin` with `state` (made with new) under `id`; for a plugin's create function.
template <class T> int keep(struct soap_plugin *plugin, const char *id, T *state)
{
    if (!state)
        return SOAP_EOM;
    plugin->id = id;
    plugin->data = state;
    plugin->fcopy = copyState<T>;
    plugin->fdelete = deleteState<T>;
    return SOAP_OK;
}

} // namespace ZslSoap::Plugin
