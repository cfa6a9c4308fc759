#pragma once
// The pointer with which the handler's long-lived objects hold one another. It watches a QObject
// as Qt's guarded pointer does, so it reads as null once the object is destroyed by anyone, and it
// may own the object. Going through it while it is null logs an error and throws
// ZslNullPointerException (700) instead of crashing.
//
// To own a fresh object: assign it, then setOwner(true) on the member. Every copy watches the
// object, so two owning copies never delete it twice: the first deletes it, Qt nulls the rest.
// Nothing here is synchronised: the object must not be destroyed by one thread while another
// goes through the pointer.
#include "Exceptions/ZslNullPointerException.h"

#include <QPointer>

#include <typeinfo>

namespace ZslPointerDetail {

/// Logs an access through a null ZslPointer<`type`> (level 4, with the header's `line`) and
/// throws ZslNullPointerException.
[[noreturn]] void nullAccess(const std::type_info &type, int line);

} // namespace ZslPointerDetail

template <typename T>
class ZslPointer
{
public:
    ZslPointer() = default;
    ZslPointer(T *object)
        : pointer_(object)
    {}
    ZslPointer(const ZslPointer &other)
        : pointer_(other.pointer_)
        , owner_(other.owner_)
    {}
    ZslPointer &operator=(const ZslPointer &other)
    {
        if (this != &other) {
            pointer_ = other.pointer_;
            owner_ = other.owner_;
        }
        return *this;
    }
    ~ZslPointer()
    {
        if (owner_ && pointer_)
            delete pointer_.data();
    }

    void setOwner(bool owner) { owner_ = owner; }

    /// The object, or null when unset or gone; no check, no log.
    operator T *() const { return pointer_.data(); }

    T *operator->() const
    {
        if (!pointer_)
            ZslPointerDetail::nullAccess(typeid(T), __LINE__);
        return pointer_.data();
    }

private:
    QPointer<T> pointer_;
    bool owner_ = false;
};
