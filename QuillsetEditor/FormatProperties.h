#ifndef QUILLSETEDITOR_FORMATPROPERTIES_H
#define QUILLSETEDITOR_FORMATPROPERTIES_H

#include "QuillsetEditor/FormatProperty.h"

#include "host/interfaces/FormatControlInterfaces.h"
#include "platform/win/WinTypes.h"

#include <vector>

// The format properties of one markup object. An object's own property acts
// as a modifier of the parent set's value for its type; the typed getters
// answer defaults for what the set does not hold. The host calls these
// operations through the object pointer, so their order is a binary
// interface (slot 0 is the destructor).
//
// Ownership: the set deletes its properties only in clear. Destroying it,
// or dropping properties in setParent, leaves the properties to whoever
// else holds them.
class FormatProperties {
public:
    virtual ~FormatProperties() = default;

    // A command of the host's format controls: the low word of wParam is a
    // control id 1501 to 1515, lParam the control's value.
    virtual HRESULT onCommand(UINT message, WPARAM wParam, LPARAM lParam, void* unused) = 0;
    virtual HRESULT refreshAllCommands() = 0;
    // Own properties without a modifier leave the set (not deleted).
    virtual HRESULT setParent(FormatProperties* parent) = 0;
    virtual HRESULT setProperty(LONG type, VARIANT value, VARIANT_BOOL enabled) = 0;
    virtual HRESULT storeModifier(LONG type, LONG modifierType, VARIANT modifierValue, QvFormatValueStore* store) = 0;
    // The earliest property of the type, with the parent applied.
    virtual HRESULT getProperty(LONG type, FormatProperty** property) = 0;
    virtual HRESULT getCount(LONG* count) = 0;
    virtual HRESULT getPropertyAt(LONG index, FormatProperty** property) = 0;
    virtual HRESULT loadFromStore(QvFormatValueStore* store) = 0;
    virtual HRESULT saveToStore(QvFormatValueStore* store) = 0;
    virtual HRESULT getFontFace(BSTR* face) = 0;
    virtual HRESULT getFontSize(LONG* size) = 0;
    virtual HRESULT getBold(VARIANT_BOOL* bold) = 0;
    virtual HRESULT getItalic(VARIANT_BOOL* italic) = 0;
    virtual HRESULT getUnderline(VARIANT_BOOL* underline) = 0;
    // -1, 0 or 1 across and down; fails without an alignment of 0 to 8.
    virtual HRESULT getTextAlignment(LONG* horizontal, LONG* vertical) = 0;
    virtual HRESULT getTextAlignmentValue(LONG* alignment) = 0;
    virtual HRESULT getTextColor(LONG* color) = 0;
    // The four bytes of the colour from the most significant.
    virtual HRESULT getTextColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth) = 0;
    virtual HRESULT getLineColor(LONG* color) = 0;
    virtual HRESULT getLineColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth) = 0;
    virtual HRESULT getFillColor(LONG* color) = 0;
    virtual HRESULT getFillColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth) = 0;
    virtual HRESULT getLineWeight(double* weight) = 0;
    virtual HRESULT getLineStyle(LONG* style) = 0;
    virtual HRESULT getArrowStyle(LONG* style) = 0;
    virtual HRESULT getNoFill(VARIANT_BOOL* noFill) = 0;
    virtual HRESULT getNoBorder(VARIANT_BOOL* noBorder) = 0;
    virtual HRESULT getNoTransparency(VARIANT_BOOL* noTransparency) = 0;
    // Reads a property's text form (FormatProperty::toText).
    virtual HRESULT parseText(BSTR text, VARIANT* value, LONG* modifierType, VARIANT* modifierValue,
                              VARIANT_BOOL* enabled) = 0;
    virtual HRESULT copyTextStyleTo(QvTextStyleSink* sink) = 0;
    virtual HRESULT copyTo(FormatProperties* other) = 0;
    // A VT_BYREF variant holding a QvFormatCommandTarget.
    virtual HRESULT setCommandTarget(VARIANT target) = 0;
    // Drops parent and command target and deletes every property.
    virtual HRESULT clear() = 0;
};

class FormatPropertiesImp : public FormatProperties {
public:
    ~FormatPropertiesImp() override = default;

    HRESULT onCommand(UINT message, WPARAM wParam, LPARAM lParam, void* unused) override;
    HRESULT refreshAllCommands() override;
    HRESULT setParent(FormatProperties* parent) override;
    HRESULT setProperty(LONG type, VARIANT value, VARIANT_BOOL enabled) override;
    HRESULT storeModifier(LONG type, LONG modifierType, VARIANT modifierValue, QvFormatValueStore* store) override;
    HRESULT getProperty(LONG type, FormatProperty** property) override;
    HRESULT getCount(LONG* count) override;
    HRESULT getPropertyAt(LONG index, FormatProperty** property) override;
    HRESULT loadFromStore(QvFormatValueStore* store) override;
    HRESULT saveToStore(QvFormatValueStore* store) override;
    HRESULT getFontFace(BSTR* face) override;
    HRESULT getFontSize(LONG* size) override;
    HRESULT getBold(VARIANT_BOOL* bold) override;
    HRESULT getItalic(VARIANT_BOOL* italic) override;
    HRESULT getUnderline(VARIANT_BOOL* underline) override;
    HRESULT getTextAlignment(LONG* horizontal, LONG* vertical) override;
    HRESULT getTextAlignmentValue(LONG* alignment) override;
    HRESULT getTextColor(LONG* color) override;
    HRESULT getTextColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth) override;
    HRESULT getLineColor(LONG* color) override;
    HRESULT getLineColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth) override;
    HRESULT getFillColor(LONG* color) override;
    HRESULT getFillColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth) override;
    HRESULT getLineWeight(double* weight) override;
    HRESULT getLineStyle(LONG* style) override;
    HRESULT getArrowStyle(LONG* style) override;
    HRESULT getNoFill(VARIANT_BOOL* noFill) override;
    HRESULT getNoBorder(VARIANT_BOOL* noBorder) override;
    HRESULT getNoTransparency(VARIANT_BOOL* noTransparency) override;
    HRESULT parseText(BSTR text, VARIANT* value, LONG* modifierType, VARIANT* modifierValue,
                      VARIANT_BOOL* enabled) override;
    HRESULT copyTextStyleTo(QvTextStyleSink* sink) override;
    HRESULT copyTo(FormatProperties* other) override;
    HRESULT setCommandTarget(VARIANT target) override;
    HRESULT clear() override;

    // Sets the property's value from a control value: a number, a line-weight
    // index, a boolean or (for a text) a pointer to wide text. False for a
    // value of another type.
    virtual bool applyCommandValue(FormatProperty* property, LONG type, LONG_PTR value);
    virtual HRESULT refreshCommand(LONG type);
    // Shows the property (that of the type when null) in the host's control
    // of the type, or disables the control when there is none.
    virtual void refreshCommandWith(LONG type, FormatProperty* property);

protected:
    FormatPropertiesImp() = default;

    // In insertion order.
    std::vector<FormatProperty*> _properties;

private:
    FormatPropertiesImp(const FormatPropertiesImp&) = delete;
    FormatPropertiesImp& operator=(const FormatPropertiesImp&) = delete;

    // The earliest own property of the type, parent not consulted.
    FormatProperty* _ownProperty(LONG type);
    // The effective value of the type as the given variant type; the
    // lookup's error when the set has none.
    HRESULT _effectiveValue(LONG type, VARTYPE wanted, VARIANT* value);
    LONG _longOr(LONG type, LONG fallback);
    VARIANT_BOOL _booleanOr(LONG type, VARIANT_BOOL fallback);
    void _components(LONG type, LONG fallback, LONG* first, LONG* second, LONG* third, LONG* fourth);

    FormatProperties* _parent = nullptr;
    QvFormatCommandTarget* _commandTarget = nullptr;
    // Set while a lookup runs, so that a parent chain leading back to this
    // set ends instead of recursing without end.
    bool _lookingUp = false;
};

class ObjectFormatProperties : public FormatPropertiesImp {
public:
    // Appends the property and takes it over.
    virtual HRESULT addProperty(FormatProperty* property) = 0;
    // Writes a "FormatProperties" element with each property through the
    // serializer that a VT_BYREF variant points at; the flags are not used.
    virtual HRESULT serialize(VARIANT serializer, LONG flags) = 0;
};

class ObjectFormatPropertiesImp : public ObjectFormatProperties {
public:
    // A new, empty set; null when it cannot be allocated.
    static ObjectFormatPropertiesImp* create();

    HRESULT addProperty(FormatProperty* property) override;
    HRESULT serialize(VARIANT serializer, LONG flags) override;

    // The class id of the object-format-properties proxy, which reads the
    // element back.
    static const char16_t kProxyClassId[];

private:
    ObjectFormatPropertiesImp() = default;
};

#endif
