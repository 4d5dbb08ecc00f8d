#ifndef QUILLSETEDITOR_MODULE_QUILLSETEDITORMODULE_H
#define QUILLSETEDITOR_MODULE_QUILLSETEDITORMODULE_H

#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/win/WinTypes.h"

#include <mutex>
#include <vector>

class DocumentEditor;
class QuillsetEditor;
class QvDocument;
class ThumbsThreadPool;

inline constexpr GUID LIBID_QuillsetEditorModule = Platform::MakeGuid("5E2A9C40-7B3D-4E6F-8A12-C4D5E6F70810");
inline constexpr GUID APPID_QuillsetEditorModule = Platform::MakeGuid("5E2A9C4F-7B3D-4E6F-8A12-C4D5E6F7081F");

// The one module object of the component library: its lock count, the
// class factories made on demand, the library's own instance and the
// imaging-services library it loads beside itself.
class CQuillsetEditorModule : public Platform::ComModule {
public:
    static CQuillsetEditorModule& instance();

    // The attach and detach of the library.
    BOOL attach(HINSTANCE self);
    void detach();

    HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** object);
    HRESULT registerServer();
    HRESULT unregisterServer();

    HINSTANCE self() const { return _self; }
    HMODULE imagingModule() const { return _imaging; }

private:
    CQuillsetEditorModule() = default;
    // The library is never unloaded before the process ends; its class
    // factories go with its statics.
    ~CQuillsetEditorModule();
    void _releaseFactories();
    void _loadHostLanguage();

    HINSTANCE _self = nullptr;
    HMODULE _imaging = nullptr;
    std::mutex _lock;
    std::vector<IClassFactory*> _factories;
};

// The factories the host calls once the library is loaded, found by name.
typedef QuillsetEditor* (*QuillsetEditorCreateFunction)(IDispatch* viewer);
typedef DocumentEditor* (*DocumentEditorCreateFunction)(QvDocument* document);
typedef void (*QuillsetEditorDestroyFunction)(QuillsetEditor* editor);
typedef void (*DocumentEditorDestroyFunction)(DocumentEditor* editor);
typedef ThumbsThreadPool* (*ThumbsThreadPoolCreateFunction)();
typedef void (*ThumbsThreadPoolDestroyFunction)(ThumbsThreadPool* pool);

#define QUILLSET_EDITOR_CREATE "QuillsetEditor_create"
#define DOCUMENT_EDITOR_CREATE "DocumentEditor_create"
#define QUILLSET_EDITOR_DESTROY "QuillsetEditor_destroy"
#define DOCUMENT_EDITOR_DESTROY "DocumentEditor_destroy"
#define THUMBS_THREAD_POOL_CREATE "ThumbsThreadPool_Create"
#define THUMBS_THREAD_POOL_DESTROY "ThumbsThreadPool_destroy"

#endif
