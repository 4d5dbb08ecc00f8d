#ifndef QUILLSETEDITOR_EDITOR_EDITORCLASSES_H
#define QUILLSETEDITOR_EDITOR_EDITORCLASSES_H

#include "platform/com/ComObject.h"

#include <vector>

// The component's COM classes that the editor and the host create by
// ProgID: their class ids, ProgIDs, friendly names and class factories.
struct EditorClass {
    const CLSID* clsid;
    const OLECHAR* progId;
    const char* friendlyName;
    IClassFactory* (*createFactory)(Platform::ComModule* module);
};

const std::vector<EditorClass>& editorClasses();

// Registers every class in this process's class registry under its class
// id, its ProgID and its version-independent ProgID, for as long as the
// object lives; each object made locks the module when one is given.
class EditorClassRegistration {
public:
    explicit EditorClassRegistration(Platform::ComModule* module = nullptr);
    ~EditorClassRegistration();
    EditorClassRegistration(const EditorClassRegistration&) = delete;
    EditorClassRegistration& operator=(const EditorClassRegistration&) = delete;

    // S_OK when every class was registered.
    HRESULT result() const { return _result; }

private:
    std::vector<DWORD> _cookies;
    HRESULT _result;
};

#endif
