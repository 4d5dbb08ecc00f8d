#ifndef TESTS_QUILLSET_FORMATTESTSUPPORT_H
#define TESTS_QUILLSET_FORMATTESTSUPPORT_H

#include "QuillsetEditor/FormatMarkup.h"
#include "QuillsetEditor/FormatProperties.h"
#include "QuillsetEditor/VariantHolder.h"
#include "kvx/package/writer/XMLSerializer.h"
#include "kvxcore/streams/BufferStream.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// A value of one of the variant types, freed when it goes.
class TestValue {
public:
    static TestValue I4(LONG v) { return TestValue(VT_I4, [v](VARIANT& x) { x.lVal = v; }); }
    static TestValue UI4(ULONG v) { return TestValue(VT_UI4, [v](VARIANT& x) { x.ulVal = v; }); }
    static TestValue R8(double v) { return TestValue(VT_R8, [v](VARIANT& x) { x.dblVal = v; }); }
    static TestValue Bool(VARIANT_BOOL v) { return TestValue(VT_BOOL, [v](VARIANT& x) { x.boolVal = v; }); }
    static TestValue Text(const char16_t* v)
    {
        return TestValue(VT_BSTR, [v](VARIANT& x) { x.bstrVal = v ? SysAllocString(v) : nullptr; });
    }
    static TestValue Empty() { return TestValue(VT_EMPTY, [](VARIANT&) {}); }

    TestValue(TestValue&& other) noexcept : _value(other._value) { VariantInit(&other._value); }
    TestValue(const TestValue&) = delete;
    TestValue& operator=(const TestValue&) = delete;
    ~TestValue() { VariantClear(&_value); }

    // A shallow copy for by-value parameters; this object still owns it.
    operator VARIANT() const { return _value; }
    const VARIANT& get() const { return _value; }

private:
    TestValue(VARTYPE type, const std::function<void(VARIANT&)>& fill)
    {
        VariantInit(&_value);
        _value.vt = type;
        fill(_value);
    }

    VARIANT _value;
};

inline std::u16string textOf(BSTR text)
{
    return std::u16string(text ? text : u"", SysStringLen(text));
}

// A property made by the component's factory, deleted when it goes.
inline std::unique_ptr<FormatPropertyImp> newProperty()
{
    return std::unique_ptr<FormatPropertyImp>(FormatPropertyImp::create());
}

// A set made by the component's factory; its properties are deleted with it.
struct SetDeleter {
    void operator()(ObjectFormatProperties* set) const
    {
        set->clear();
        delete set;
    }
};
typedef std::unique_ptr<ObjectFormatProperties, SetDeleter> SetPointer;

inline SetPointer newSet()
{
    return SetPointer(ObjectFormatPropertiesImp::create());
}

inline std::u16string textForm(FormatProperty& property)
{
    Platform::ComBSTR text;
    EXPECT_EQ(property.toText(text.put()), S_OK);
    return text.str();
}

// A new object of the component's class, as the host's class factory makes it.
template <class T>
Platform::ComPtr<Platform::ComObject<T>> made()
{
    Platform::ComPtr<Platform::ComObject<T>> object;
    object.attach(Platform::ComObject<T>::Create(nullptr));
    return object;
}

// A native pointer as the host hands it over.
inline VARIANT byRef(void* pointer)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BYREF;
    value.byref = pointer;
    return value;
}

// The document written by the call, which gets the serializer as the
// VT_BYREF variant that serialize takes.
inline std::string writeXML(const std::function<void(VARIANT)>& write)
{
    KVXCore::KVXBufferOutputStream out(4096, 0);
    KVXToolkit::KVXXMLSerializer serializer(nullptr);
    serializer.attach(&out);
    write(serializerArgument(serializer));
    serializer.releaseStream();
    uint8_t* bytes = nullptr;
    size_t n = out.buffer(&bytes);
    std::string document(reinterpret_cast<char*>(bytes), n);
    delete[] bytes;
    return document;
}

#endif
