#ifndef KVXHOST_FORMATPROPERTYHOST_H
#define KVXHOST_FORMATPROPERTYHOST_H

#include "host/interfaces/FormatControlInterfaces.h"
#include "platform/win/WinTypes.h"

#include <map>
#include <string>
#include <vector>

namespace KVXHost {

// The host's side of the format controls, the format-setting store and the
// text-style sink: each records every call it gets, one line per call in
// order (texts as UTF-8), such as "sendCommand(SETVALUE, FONTSIZE, I4 12)".

// A value by its type: "EMPTY", "I4 12", "UI4 255", "R8 1.5", "BOOL -1",
// "BSTR 'Arial'", "BSTR null", "BYREF", or the type number.
std::string describeValue(const VARIANT& value);
std::string narrowText(BSTR text);

class RecordingFormatCommandTarget : public QvFormatCommandTarget {
public:
    HRESULT sendCommand(BSTR verb, BSTR commandName, VARIANT value) override;
    HRESULT updateControls(LONG which) override;
    HRESULT getWindow(VARIANT* window) override;
    HRESULT setCommandEnabled(BSTR commandName, VARIANT_BOOL enabled) override;

    // The handle getWindow answers (null by default).
    void setWindow(HWND window) { _window = window; }
    // This object as setCommandTarget takes it.
    VARIANT asVariant();

    std::vector<std::string> calls;

private:
    HWND _window = nullptr;
};

class RecordingFormatValueStore : public QvFormatValueStore {
public:
    RecordingFormatValueStore() = default;
    RecordingFormatValueStore(const RecordingFormatValueStore&) = delete;
    RecordingFormatValueStore& operator=(const RecordingFormatValueStore&) = delete;
    ~RecordingFormatValueStore();

    // E_FAIL for a type nothing is stored under.
    HRESULT getValue(LONG type, VARIANT* value) override;
    HRESULT putValue(LONG type, const VARIANT* value) override;

    // Keeps a copy, without recording a call.
    void store(LONG type, const VARIANT& value);
    void storeText(LONG type, const std::u16string& text);
    // What is stored under the type, or null.
    const VARIANT* stored(LONG type) const;
    // The stored text of the type; empty when there is none.
    std::u16string text(LONG type) const;
    size_t size() const { return _values.size(); }

    // Every later call of the kind fails with E_FAIL.
    bool failGets = false;
    bool failPuts = false;
    std::vector<std::string> calls;

private:
    std::map<LONG, VARIANT> _values;
};

class RecordingTextStyleSink : public QvTextStyleSink {
public:
    HRESULT setFontFace(BSTR face) override;
    HRESULT setFontSize(LONG size) override;
    HRESULT setBold(VARIANT_BOOL bold) override;
    HRESULT setItalic(VARIANT_BOOL italic) override;
    HRESULT setUnderline(VARIANT_BOOL underline) override;
    HRESULT setTextColor(LONG color) override;

    std::u16string fontFace;
    LONG fontSize = 0;
    VARIANT_BOOL bold = 0;
    VARIANT_BOOL italic = 0;
    VARIANT_BOOL underline = 0;
    LONG textColor = 0;
    std::vector<std::string> calls;
};

} // namespace KVXHost

#endif
