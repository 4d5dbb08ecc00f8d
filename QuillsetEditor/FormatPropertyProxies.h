#ifndef QUILLSETEDITOR_FORMATPROPERTYPROXIES_H
#define QUILLSETEDITOR_FORMATPROPERTYPROXIES_H

#include "QuillsetEditor/FormatProperties.h"
#include "QuillsetEditor/FormatProperty.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

// The host's persistence interface: its markup reader hands over the
// attributes and child elements it reads, and asks for the XML back.
struct IPersistable2 : IUnknown {
    virtual HRESULT InitAfterLoad(BSTR pageDescriptor, VARIANT editor) = 0;
    virtual HRESULT SetAttribute(BSTR name, BSTR value) = 0;
    virtual HRESULT AddChild(BSTR name, IPersistable2* child) = 0;
    virtual HRESULT Serialize(VARIANT serializer, LONG flags) = 0;
    virtual HRESULT SerializeAsType(BSTR type, VARIANT serializer, LONG flags) = 0;
    virtual HRESULT GetMarkupVersion(BSTR* version) = 0;
    virtual HRESULT SetMarkupVersion(BSTR version) = 0;
    virtual HRESULT SetSaveMarkupVersion(LONG save) = 0;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

struct IFormatPropertyProxy : IUnknown {
    virtual HRESULT get_FormatProperty(VARIANT* property) = 0;
    virtual HRESULT put_FormatProperty(VARIANT property) = 0;
};

struct IObjectFormatPropertiesProxy : IUnknown {
    virtual HRESULT get_FormatProperties(VARIANT* properties) = 0;
    virtual HRESULT put_FormatProperties(VARIANT properties) = 0;
};

PLATFORM_INTERFACE_ID(IPersistable2, Platform::MakeGuid("3F1C8B52-6D0A-4E27-9B15-7C2E4A9D6F31"))
PLATFORM_INTERFACE_ID(ISupportErrorInfo, Platform::MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119"))
PLATFORM_INTERFACE_ID(IFormatPropertyProxy, Platform::MakeGuid("8D2E6A17-4B3C-4F90-A1D8-5E7C9B0F2A43"))
PLATFORM_INTERFACE_ID(IObjectFormatPropertiesProxy, Platform::MakeGuid("8D2E6A18-4B3C-4F90-A1D8-5E7C9B0F2A44"))

// The class ids the format-property objects write into their markup.
inline constexpr CLSID CLSID_CFormatPropertyProxy = Platform::MakeGuid("617C964C-2237-48D7-BE44-6E6BFE882316");
inline constexpr CLSID CLSID_ObjectFormatPropertiesProxy =
    Platform::MakeGuid("A10D0A88-7D86-45B3-B4D8-B92AB957C933");
inline constexpr OLECHAR kFormatPropertyProxyProgId[] = u"QuillsetEditor.FormatPropertyProxy.1";
inline constexpr OLECHAR kObjectFormatPropertiesProxyProgId[] = u"QuillsetEditor.ObjFormatPropsProxy.1";

// Markup numbers: the decimal parse of the proxies, locale-free, taking
// "." or "," as the decimal point. Digits past what a double can tell apart
// are dropped and the exponent is clamped, so no text overflows or loops.
double parseMarkupDecimal(const OLECHAR* text);
// An integer as the system's wide-text conversion reads it: leading blanks,
// a sign, then digits; out-of-range values give the nearest limit.
LONG parseMarkupInteger(const OLECHAR* text);
// "true", "1", "-1" and "yes" (exactly) are true.
bool parseMarkupBoolean(const OLECHAR* text);

// What both proxies keep for the host: the markup versions, never read.
class CPersistableImpl : public IPersistable2, public ISupportErrorInfo {
public:
    HRESULT InitAfterLoad(BSTR, VARIANT) override { return S_OK; }
    HRESULT SerializeAsType(BSTR, VARIANT, LONG) override { return S_OK; }
    HRESULT GetMarkupVersion(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetMarkupVersion(BSTR version) override;
    HRESULT SetSaveMarkupVersion(LONG save) override;

    const Platform::ComBSTR& markupVersion() const { return _markupVersion; }
    LONG saveMarkupVersion() const { return _saveMarkupVersion; }

private:
    LONG _saveMarkupVersion = 0;
    Platform::ComBSTR _markupVersion{u""};
};

// Wraps one format property that the host owns.
class CFormatPropertyProxy : public IFormatPropertyProxy, public CPersistableImpl {
public:
    void* interfaceFor(REFIID iid);

    HRESULT get_FormatProperty(VARIANT* property) override;
    HRESULT put_FormatProperty(VARIANT property) override;

    HRESULT SetAttribute(BSTR name, BSTR value) override;
    HRESULT AddChild(BSTR, IPersistable2*) override { return S_OK; }
    HRESULT Serialize(VARIANT serializer, LONG flags) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
    HRESULT _setAttribute(BSTR name, BSTR value);

    FormatProperty* _property = nullptr;
};

// Wraps the format-property list of one markup object that the host owns.
class ObjectFormatPropertiesProxy : public IObjectFormatPropertiesProxy, public CPersistableImpl {
public:
    void* interfaceFor(REFIID iid);

    HRESULT get_FormatProperties(VARIANT* properties) override;
    HRESULT put_FormatProperties(VARIANT properties) override;

    HRESULT SetAttribute(BSTR, BSTR) override { return S_OK; }
    HRESULT AddChild(BSTR name, IPersistable2* child) override;
    HRESULT Serialize(VARIANT serializer, LONG flags) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
    ObjectFormatProperties* _properties = nullptr;
};

#endif
