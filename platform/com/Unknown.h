#ifndef PLATFORM_COM_UNKNOWN_H
#define PLATFORM_COM_UNKNOWN_H

#include "platform/com/Guid.h"

// The root of every COM interface. Interfaces are abstract classes whose
// virtual slots keep the order in which they are declared.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

inline constexpr IID IID_IUnknown = Platform::MakeGuid("00000000-0000-0000-C000-000000000046");
inline constexpr IID IID_IClassFactory = Platform::MakeGuid("00000001-0000-0000-C000-000000000046");

namespace Platform {

// The interface id of an interface type, declared with PLATFORM_INTERFACE_ID.
template <class Interface>
struct InterfaceTraits;

template <class Interface>
constexpr const IID& uuidof()
{
    return InterfaceTraits<Interface>::iid;
}

} // namespace Platform

// Ties an interface type to its id; used at global scope after the interface.
#define PLATFORM_INTERFACE_ID(Interface, iidValue)                                                   \
    template <>                                                                                      \
    struct Platform::InterfaceTraits<Interface> {                                                    \
        static constexpr IID iid = iidValue;                                                         \
    };

PLATFORM_INTERFACE_ID(IUnknown, IID_IUnknown)
PLATFORM_INTERFACE_ID(IClassFactory, IID_IClassFactory)

#endif
