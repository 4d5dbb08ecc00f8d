/*
 * Checks reference counting, interface queries and class creation on a small two-interface object.
 * A Square is made directly, through a class factory, by class id and by ProgID, while two
 * counters watch it: liveSquares for constructed objects and a ComModule for the locks that keep a
 * server from unloading. Class registrations outlive a single call, so the tests that register a
 * class also revoke it and then check that creation fails.
 */
#include "PlatformTestSupport.h"

#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/win/Registry.h"

namespace {

struct IShape : IUnknown {
    virtual HRESULT Sides(LONG* sides) = 0;
};

struct IColour : IUnknown {
    virtual HRESULT Name(BSTR* name) = 0;
};

} // namespace

PLATFORM_INTERFACE_ID(IShape, Platform::MakeGuid("8f0e4a10-1111-4c35-9a0e-000000000001"))
PLATFORM_INTERFACE_ID(IColour, Platform::MakeGuid("8f0e4a10-1111-4c35-9a0e-000000000002"))

namespace {

constexpr CLSID CLSID_Square = Platform::MakeGuid("8f0e4a10-1111-4c35-9a0e-000000000011");

// Raised by the constructor and lowered by the destructor. The tests compare it with exact
// numbers, so a Square leaked by one test would upset later ones in the same run.
int liveSquares = 0;

// Leaves the IUnknown methods open, so it stays abstract until ComObject<Square> completes it.
// Both bases bring their own IUnknown, which makes a direct cast from Square to IUnknown
// ambiguous.
class Square : public IShape, public IColour {
public:
    Square() { ++liveSquares; }
    ~Square() { --liveSquares; }
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IShape, IColour>(this, iid); }
    HRESULT Sides(LONG* sides) override
    {
        *sides = 4;
        return S_OK;
    }
    // The string passes to the caller, who has to free it.
    HRESULT Name(BSTR* name) override
    {
        *name = SysAllocString(u"red");
        return S_OK;
    }
};

using Platform::ComPtr;

class ComObjectTest : public RegistrySandbox {};

} // namespace

TEST_F(ComObjectTest, ReferencesReachZeroAndTheObjectGoes)
{
    Platform::ComModule module;
    {
        ComPtr<IShape> shape;
        // attach takes over the reference that Create returns without adding one; the count of
        // five further down depends on that.
        shape.attach(Platform::ComObject<Square>::Create(&module));
        ASSERT_TRUE(shape);
        EXPECT_EQ(module.lockCount(), 1u);
        EXPECT_EQ(module.canUnloadNow(), S_FALSE);
        ComPtr<IShape> copy = shape;
        ComPtr<IColour> colour;
        ASSERT_EQ(shape.queryInterface(colour), S_OK);
        // The cast goes down from IShape to Square and up to IColour, which applies the offset
        // between the two bases. The query has to return that same adjusted address.
        EXPECT_EQ(static_cast<void*>(colour.get()), static_cast<void*>(static_cast<IColour*>(
                                                        static_cast<Square*>(shape.get()))));
        // The object holds two IUnknown bases, so the queries through shape and colour agree only
        // if both are answered with the same one.
        ComPtr<IUnknown> one, two;
        ASSERT_EQ(shape.queryInterface(one), S_OK);
        ASSERT_EQ(colour.queryInterface(two), S_OK);
        EXPECT_EQ(one, two) << "IUnknown names the object";
        ComPtr<IClassFactory> none;
        EXPECT_EQ(shape.queryInterface(none), E_NOINTERFACE);
        EXPECT_FALSE(none);
        // shape, copy, colour, one and two: five references to one object.
        EXPECT_EQ(shape->AddRef(), 6u);
        // Balances the manual AddRef. Without it one reference would outlast the scope and
        // liveSquares would stay at 1.
        EXPECT_EQ(shape->Release(), 5u);
        EXPECT_EQ(liveSquares, 1);
    }
    EXPECT_EQ(liveSquares, 0);
    EXPECT_EQ(module.lockCount(), 0u);
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

TEST_F(ComObjectTest, SmartPointerMovesAndSelfAssigns)
{
    ComPtr<IShape> shape;
    shape.attach(Platform::ComObject<Square>::Create(nullptr));
    ComPtr<IShape> moved = std::move(shape);
    EXPECT_FALSE(shape);
    // Assigns the object the pointer already holds. Releasing the old pointer before taking the
    // new reference would drop the count from 1 to 0 and destroy it.
    moved = moved.get();
    ComPtr<IShape>& same = moved;
    moved = same;
    EXPECT_EQ(moved->AddRef(), 2u);
    moved->Release();
    IShape* out = nullptr;
    ASSERT_EQ(moved.copyTo(&out), S_OK);
    out->Release();
    // detach gives up the pointer without releasing, so the last reference is now raw's and its
    // Release returns 0.
    IShape* raw = moved.detach();
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(liveSquares, 0);
}

TEST_F(ComObjectTest, ClassesAreCreatedByClassIdAndProgId)
{
    Platform::ComModule module;
    ComPtr<IClassFactory> factory;
    factory.attach(Platform::createClassFactory<Square>(&module));
    DWORD cookie = 0;
    ASSERT_EQ(Platform::registerClass(CLSID_Square, factory.get(), {u"Test.Square.1", u"Test.Square"}, &cookie),
              S_OK);

    ComPtr<IShape> byClass;
    ASSERT_EQ(byClass.createInstance(CLSID_Square), S_OK);
    LONG sides = 0;
    byClass->Sides(&sides);
    EXPECT_EQ(sides, 4);

    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"test.SQUARE", &clsid), S_OK) << "ProgIDs ignore case";
    EXPECT_EQ(clsid, CLSID_Square);
    ComPtr<IColour> byProgId;
    ASSERT_EQ(byProgId.createInstance(u"Test.Square"), S_OK);
    EXPECT_EQ(liveSquares, 2);
    // One lock for each of the two Squares; the factory itself adds none until LockServer raises
    // the count to 3.
    EXPECT_EQ(module.lockCount(), 2u);

    IUnknown* outer = byClass.get();
    IUnknown* aggregated = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Square, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(module.lockCount(), 3u);
    factory->LockServer(FALSE);

    ComPtr<IShape> outOfProcess;
    EXPECT_EQ(CoCreateInstance(CLSID_Square, nullptr, CLSCTX_LOCAL_SERVER, Platform::uuidof<IShape>(),
                               outOfProcess.putVoid()),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(Platform::revokeClass(cookie), S_OK);
    EXPECT_EQ(Platform::revokeClass(cookie), CO_E_OBJNOTREG);
    ComPtr<IShape> gone;
    EXPECT_EQ(gone.createInstance(CLSID_Square), REGDB_E_CLASSNOTREG);
    // The ProgID went with the registration, so this fails at the name lookup, whereas the class
    // id above fails at the search for the class.
    EXPECT_EQ(gone.createInstance(u"Test.Square.1"), CO_E_CLASSSTRING);
    EXPECT_FALSE(gone);
}

TEST_F(ComObjectTest, ProgIdsAreAlsoFoundInTheClassesRoot)
{
    Platform::ClassRegistration registration = {CLSID_Square, u"Registered.Square.2", u"Registered.Square",
                                                u"Square Object", nullptr, nullptr, nullptr};
    // Registration only records the path, so it succeeds although no such file exists.
    ASSERT_EQ(Platform::registerInprocServerClass(registration, u"/nowhere/square.so"), S_OK);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"Registered.Square", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Square);
    ASSERT_EQ(CLSIDFromString(u"Registered.Square.2", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Square);

    // The class itself lives in this process, so no library is loaded.
    ComPtr<IClassFactory> factory;
    factory.attach(Platform::createClassFactory<Square>(nullptr));
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Square, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    ComPtr<IShape> shape;
    EXPECT_EQ(shape.createInstance(u"Registered.Square"), S_OK);
    CoRevokeClassObject(cookie);
    shape.reset();

    // Without it the registered library is tried, and it is not there.
    EXPECT_EQ(shape.createInstance(CLSID_Square), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));

    ASSERT_EQ(Platform::unregisterInprocServerClass(registration), S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"Registered.Square", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(Platform::unregisterInprocServerClass(registration), S_OK) << "already gone is no failure";
    // A backslash separates registry keys, so it cannot be part of a ProgID.
    EXPECT_EQ(CLSIDFromProgID(u"Bad\\ProgId", &clsid), CO_E_CLASSSTRING);
}
