/*
 * Keeps the handle of the imaging-services library and forwards thumbnail calls to the functions
 * it exports. The handle sits in one process-wide atomic; each call compares it with the handle
 * the cached function pointers were looked up from and looks them up again after a change. Callers
 * therefore set the module first, and a call made without one fails with E_FAIL.
 */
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
    HMODULE module = nullptr;
    ImageFileToThumbnailFileFunction function = nullptr;
    ImageFileToThumbnailFileWithReasonFunction withReason = nullptr;
};

// The functions of the module held now, bound anew when it changed.
Binding bound()
{
    static std::mutex mutex;
    static Binding binding;
    std::lock_guard<std::mutex> lock(mutex);
    // Read once under the lock, so both pointers and the remembered handle belong to the same
    // module. With no module set, null equals the initial binding and no lookup is made.
    HMODULE module = imagingServicesModule();
    if (module != binding.module) {
        binding.module = module;
        binding.function = module ? reinterpret_cast<ImageFileToThumbnailFileFunction>(
                                        GetProcAddress(module, kImageFileToThumbnailFileExport))
                                  : nullptr;
        binding.withReason = module ? reinterpret_cast<ImageFileToThumbnailFileWithReasonFunction>(
                                          GetProcAddress(module, kImageFileToThumbnailFileWithReasonExport))
                                    : nullptr;
    }
    return binding;
}

} // namespace

HMODULE loadImagingServicesModule(HMODULE component)
{
    Platform::ComBSTR path = getModuleFolder(component);
    if (path.length() == 0)
        return nullptr;
    // The parts are joined as plain text, so the folder has to end in a separator: x/bin/ becomes
    // x/bin/../ followed by the library name.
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
    ImageFileToThumbnailFileFunction function = bound().function;
    if (!function)
        return E_FAIL;
    return function(imagePath, thumbnailPath, width, height, colorDepth);
}

HRESULT ImageFileToThumbnailFile(const char16_t* imagePath, const char16_t* thumbnailPath, int* width, int* height,
                                 int* colorDepth, std::string& failure)
{
    failure.clear();
    Binding functions = bound();
    if (!functions.withReason) {
        // With neither export bound, the call below returns E_FAIL; with just the older one,
        // failure stays empty even on an error.
        if (!functions.function)
            failure = "the imaging-services library is not loaded";
        return ImageFileToThumbnailFile(imagePath, thumbnailPath, width, height, colorDepth);
    }
    // Zero-filled, so a library that writes no reason leaves an empty string.
    char reason[1024] = {};
    HRESULT result = functions.withReason(imagePath, thumbnailPath, width, height, colorDepth, reason, sizeof reason);
    if (result < 0)
        failure = reason;
    return result;
}

} // namespace ImagingServices
