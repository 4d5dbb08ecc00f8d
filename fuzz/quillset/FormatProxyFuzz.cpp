// Feeds outside text through the format-property proxy the way the host's
// markup reader does: lines "name=value" become attributes, and the object
// proxy takes the property as a child. Every value must be taken or refused
// without a crash, a leak, an unbounded loop or an undefined conversion.
#include "QuillsetEditor/FormatPropertyProxies.h"

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/win/CodePage.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

VARIANT byRef(void* pointer)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BYREF;
    value.byref = pointer;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::u16string text = Platform::toUtf16(std::string(reinterpret_cast<const char*>(data), size));
    FormatPropertyImp* property = FormatPropertyImp::create();
    std::unique_ptr<ObjectFormatPropertiesImp> set(ObjectFormatPropertiesImp::create());
    if (!property || !set)
        std::abort();
    Platform::ComPtr<Platform::ComObject<CFormatPropertyProxy>> proxy;
    proxy.attach(Platform::ComObject<CFormatPropertyProxy>::Create(nullptr));
    Platform::ComPtr<Platform::ComObject<ObjectFormatPropertiesProxy>> object;
    object.attach(Platform::ComObject<ObjectFormatPropertiesProxy>::Create(nullptr));
    proxy->put_FormatProperty(byRef(property));
    object->put_FormatProperties(byRef(set.get()));
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(start, end - start);
        size_t equals = line.find(u'=');
        Platform::ComBSTR name(line.substr(0, equals));
        Platform::ComBSTR value(equals == std::u16string::npos ? std::u16string() : line.substr(equals + 1));
        proxy->SetAttribute(name, value);
        double number = parseMarkupDecimal(value);
        if (std::isnan(number))
            std::abort();
        start = end + 1;
    }
    // The set owns the property once it is added.
    if (object->AddChild(Platform::ComBSTR(u"FormatProperty"), proxy.get()) != S_OK)
        delete property;
    // The set deletes its properties only when cleared.
    set->clear();
    return 0;
}
