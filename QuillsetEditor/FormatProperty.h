#ifndef QUILLSETEDITOR_FORMATPROPERTY_H
#define QUILLSETEDITOR_FORMATPROPERTY_H

#include "platform/com/Variant.h"

// The appearance settings of a markup object, as the component's type
// library numbers them.
enum FormatPropertyType : LONG {
    FormatProperty_None = 50000,
    FormatProperty_Fontface = 50001,
    FormatProperty_Fontsize = 50002,
    FormatProperty_Bold = 50003,
    FormatProperty_Italic = 50004,
    FormatProperty_Underline = 50005,
    FormatProperty_TextAlignment = 50006,
    FormatProperty_TextColor = 50007,
    FormatProperty_LineColor = 50008,
    FormatProperty_FillColor = 50009,
    FormatProperty_LineWeight = 50010,
    FormatProperty_LineStyle = 50011,
    FormatProperty_ArrowStyle = 50012,
    FormatProperty_NoFill = 50013,
    FormatProperty_NoBorder = 50014,
    FormatProperty_NoTransparency = 50015
};

enum FormatModifierType : LONG {
    FormatModifier_None = 0,
    FormatModifier_Replace = 1,
    FormatModifier_Scale = 2,
    FormatModifier_Add = 3
};

// One typed appearance setting with an optional modifier that replaces,
// scales or adds to its value. The host calls these operations through the
// object pointer, so their order is a binary interface: the destructor comes
// after the last of them and takes no earlier slot.
//
// Values are automation variants of five types: VT_I4, VT_R8, VT_BSTR,
// VT_BOOL (-1 true) and VT_UI4. Out variants are written, never cleared
// first: the caller owns what they receive.
class FormatProperty {
public:
    // The base value with the modifier applied. E_FAIL for a null out or a
    // value of another type.
    virtual HRESULT getValue(VARIANT* value) = 0;
    virtual HRESULT getBaseValue(VARIANT* value) = 0;
    virtual HRESULT setValue(VARIANT value) = 0;
    virtual HRESULT getType(LONG* type) = 0;
    virtual HRESULT setType(LONG type) = 0;
    // A null out does nothing and succeeds.
    virtual HRESULT getName(BSTR* name) = 0;
    virtual HRESULT setName(BSTR name) = 0;
    virtual HRESULT getEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT setEnabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT getModifierType(LONG* type) = 0;
    virtual HRESULT setModifierType(LONG type) = 0;
    virtual HRESULT getModifierValue(VARIANT* value) = 0;
    virtual HRESULT setModifierValue(VARIANT value) = 0;
    // "type|value|modifier type|modifier value type|modifier value|enabled|".
    virtual HRESULT toText(BSTR* text) = 0;
    // Writes a "FormatProperty" element through the serializer that a
    // VT_BYREF variant points at. Exceptions of the serializer pass through.
    virtual HRESULT serialize(VARIANT serializer) = 0;

    virtual ~FormatProperty() = default;
};

class FormatPropertyImp : public FormatProperty {
public:
    // Type FormatProperty_None, name "NONE", value and modifier value VT_I4 0,
    // no modifier, not enabled. Null when the object cannot be allocated;
    // a name that cannot be raises Platform::HResultError(E_OUTOFMEMORY).
    static FormatPropertyImp* create();

    ~FormatPropertyImp() override;

    HRESULT getValue(VARIANT* value) override;
    HRESULT getBaseValue(VARIANT* value) override;
    HRESULT setValue(VARIANT value) override;
    HRESULT getType(LONG* type) override;
    HRESULT setType(LONG type) override;
    HRESULT getName(BSTR* name) override;
    HRESULT setName(BSTR name) override;
    HRESULT getEnabled(VARIANT_BOOL* enabled) override;
    HRESULT setEnabled(VARIANT_BOOL enabled) override;
    HRESULT getModifierType(LONG* type) override;
    HRESULT setModifierType(LONG type) override;
    HRESULT getModifierValue(VARIANT* value) override;
    HRESULT setModifierValue(VARIANT value) override;
    HRESULT toText(BSTR* text) override;
    HRESULT serialize(VARIANT serializer) override;

    // The class id of the format-property proxy, which reads the element back.
    static const char16_t kProxyClassId[];

private:
    FormatPropertyImp();
    FormatPropertyImp(const FormatPropertyImp&) = delete;
    FormatPropertyImp& operator=(const FormatPropertyImp&) = delete;

    LONG _type;
    VARIANT _value;
    BSTR _name;
    VARIANT_BOOL _enabled;
    LONG _modifierType;
    VARIANT _modifierValue;
};

// The five variant types a format property carries.
bool isFormatValueType(VARTYPE type);

#endif
