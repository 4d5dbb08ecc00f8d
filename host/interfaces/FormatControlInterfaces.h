#ifndef KVXHOST_INTERFACES_FORMATCONTROLINTERFACES_H
#define KVXHOST_INTERFACES_FORMATCONTROLINTERFACES_H

#include "platform/com/Variant.h"

// The host objects a format-property set calls: the command target of the
// host's format controls, the store that keeps format settings between
// sessions, and the sink of a text style. They are native objects reached
// through plain pointers, never deleted by the set, and called by slot
// position: only the slots a set calls are named, the host's other slots
// are held by placeholders so that the named ones keep their positions.

// The host's first six slots and its first eight, which the sets never call.
class QvSixReservedSlots {
public:
    virtual HRESULT reservedSlot0() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot1() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot2() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot3() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot4() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot5() { return E_NOTIMPL; }

protected:
    ~QvSixReservedSlots() = default;
};

class QvEightReservedSlots : public QvSixReservedSlots {
public:
    virtual HRESULT reservedSlot6() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot7() { return E_NOTIMPL; }

protected:
    ~QvEightReservedSlots() = default;
};

class QvFormatCommandTarget : public QvEightReservedSlots {
public:
    // Slot 8: sends a command ("SETVALUE") with a value to the named control.
    virtual HRESULT sendCommand(BSTR verb, BSTR commandName, VARIANT value) = 0;
    virtual HRESULT reservedSlot9() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot10() { return E_NOTIMPL; }
    // Slot 11: brings the controls up to date; -1 for all of them.
    virtual HRESULT updateControls(LONG which) = 0;
    virtual HRESULT reservedSlot12() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot13() { return E_NOTIMPL; }
    // Slot 14: the window of the controls, its handle as the variant's data.
    virtual HRESULT getWindow(VARIANT* window) = 0;
    virtual HRESULT reservedSlot15() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot16() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot17() { return E_NOTIMPL; }
    // Slot 18.
    virtual HRESULT setCommandEnabled(BSTR commandName, VARIANT_BOOL enabled) = 0;

protected:
    ~QvFormatCommandTarget() = default;
};

class QvFormatValueStore : public QvEightReservedSlots {
public:
    // Slot 8: a copy of what is stored under the format-property type; the
    // caller clears it.
    virtual HRESULT getValue(LONG type, VARIANT* value) = 0;
    // Slot 9: stores a copy of the value under the type.
    virtual HRESULT putValue(LONG type, const VARIANT* value) = 0;

protected:
    ~QvFormatValueStore() = default;
};

class QvTextStyleSink : public QvSixReservedSlots {
public:
    // Slot 6; the text stays the caller's.
    virtual HRESULT setFontFace(BSTR face) = 0;
    virtual HRESULT reservedSlot7() { return E_NOTIMPL; }
    // Slot 8.
    virtual HRESULT setFontSize(LONG size) = 0;
    virtual HRESULT reservedSlot9() { return E_NOTIMPL; }
    // Slot 10.
    virtual HRESULT setBold(VARIANT_BOOL bold) = 0;
    virtual HRESULT reservedSlot11() { return E_NOTIMPL; }
    // Slot 12.
    virtual HRESULT setItalic(VARIANT_BOOL italic) = 0;
    virtual HRESULT reservedSlot13() { return E_NOTIMPL; }
    // Slot 14.
    virtual HRESULT setUnderline(VARIANT_BOOL underline) = 0;
    virtual HRESULT reservedSlot15() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot16() { return E_NOTIMPL; }
    virtual HRESULT reservedSlot17() { return E_NOTIMPL; }
    // Slot 18: four components from the most significant byte.
    virtual HRESULT setTextColor(LONG color) = 0;

protected:
    ~QvTextStyleSink() = default;
};

#endif
