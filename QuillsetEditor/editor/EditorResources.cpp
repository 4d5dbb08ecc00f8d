/*
 * Holds the resource module in one atomic handle and reads the editor's strings from it by id.
 */
#include "QuillsetEditor/editor/EditorResources.h"

#include "platform/win/Library.h"

#include <atomic>

namespace {

std::atomic<HINSTANCE>& resourceModule()
{
    static std::atomic<HINSTANCE> module{nullptr};
    return module;
}

} // namespace

HINSTANCE editorResourceModule()
{
    return resourceModule().load();
}

HINSTANCE setEditorResourceModule(HINSTANCE module)
{
    return resourceModule().exchange(module);
}

std::u16string editorString(UINT id)
{
    HINSTANCE module = editorResourceModule();
    if (!module)
        return std::u16string();
    size_t length = 0;
    const char16_t* text = Platform::findStringResource(module, id, &length);
    // String table entries carry a length and no terminator, so the text is copied by its length.
    return text ? std::u16string(text, length) : std::u16string();
}
