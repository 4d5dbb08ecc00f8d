#include "QuillsetEditor/thumbnails/ImagingServices.h"

#include "QuillsetEditor/LocaleResources.h"
#include "platform/win/Library.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<HMODULE>& heldModule()
{
    static std::atomic<HMODULE> module{nullptr};
    return module;
}

// The binding of the module it was made for, so a new module binds anew.
struct Binding {
    std::mutex mutex;
    HMODULE module = nullptr;
    ImageFileToThumbnailFileFunction function = nullptr;
};

Binding& binding()
{
    static Binding bound;
    return bound;
}

} // namespace

HMODULE loadImagingServicesModule(HMODULE component)
{
    Platform::ComBSTR path = getModuleFolder(component);
    if (path.length() == 0)
        return nullptr;
    path.append(u"../");
    path.append(kImagingServicesLibrary);
    return LoadLibraryExW(path, nullptr, 0);
}

HMODULE imagingServicesModule()
{
    return heldModule().load();
}

HMODULE setImagingServicesModule(HMODULE module)
{
    return heldModule().exchange(module);
}

namespace ImagingServices {

HRESULT ImageFileToThumbnailFile(const char16_t* imagePath, const char16_t* thumbnailPath, int* width, int* height,
                                 int* colorDepth)
{
    ImageFileToThumbnailFileFunction function = nullptr;
    {
        Binding& bound = binding();
        std::lock_guard<std::mutex> lock(bound.mutex);
        HMODULE module = imagingServicesModule();
        if (module != bound.module) {
            bound.module = module;
            bound.function = module ? reinterpret_cast<ImageFileToThumbnailFileFunction>(
                                          GetProcAddress(module, kImageFileToThumbnailFileExport))
                                    : nullptr;
        }
        function = bound.function;
    }
    if (!function)
        return E_FAIL;
    return function(imagePath, thumbnailPath, width, height, colorDepth);
}

} // namespace ImagingServices
