#ifndef TESTS_PLATFORM_COMPONENT_TESTCOMPONENT_H
#define TESTS_PLATFORM_COMPONENT_TESTCOMPONENT_H

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

// The classes and interfaces the test component serves.
struct ICounter : IUnknown {
    virtual HRESULT Increment(LONG* value) = 0;
};

struct IGreeter : IUnknown {
    // String resource 1 of the component followed by the name.
    virtual HRESULT Greet(BSTR name, BSTR* greeting) = 0;
};

PLATFORM_INTERFACE_ID(ICounter, Platform::MakeGuid("5d1c9a40-7e21-4c35-9a0e-1f4b2d6c8e01"))
PLATFORM_INTERFACE_ID(IGreeter, Platform::MakeGuid("5d1c9a40-7e21-4c35-9a0e-1f4b2d6c8e02"))

inline constexpr CLSID CLSID_TestCounter = Platform::MakeGuid("5d1c9a40-7e21-4c35-9a0e-1f4b2d6c8e11");
inline constexpr CLSID CLSID_TestGreeter = Platform::MakeGuid("5d1c9a40-7e21-4c35-9a0e-1f4b2d6c8e12");

#define TEST_COUNTER_PROGID u"PlatformTest.Counter.1"
#define TEST_COUNTER_VI_PROGID u"PlatformTest.Counter"
#define TEST_GREETER_PROGID u"PlatformTest.Greeter.1"

// Below HKEY_CURRENT_USER: the component counts its attaches and detaches
// in DWORD values "Attached" and "Detached", and refuses to attach while
// "FailAttach" is not 0.
#define TEST_COMPONENT_KEY u"Software\\PlatformTest"

// The dialog of the component's resources: 10 an edit field, 11 a check
// box, 12 a hidden button, 13 a disabled button, 1 OK, 2 Cancel.
inline constexpr UINT kTestDialog = 100;

#endif
