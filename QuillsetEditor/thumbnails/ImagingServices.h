#ifndef QUILLSETEDITOR_THUMBNAILS_IMAGINGSERVICES_H
#define QUILLSETEDITOR_THUMBNAILS_IMAGINGSERVICES_H

#include "platform/com/ComTypes.h"
#include "platform/win/WinTypes.h"

#include <string>

// The imaging-services library the thumbnails call. It is loaded from the
// folder above the component's own and bound lazily on first use.
inline constexpr char16_t kImagingServicesLibrary[] = u"VeDidodarIruruvad3.dll";
// The export it offers, with C linkage.
inline constexpr char kImageFileToThumbnailFileExport[] = "ImageFileToThumbnailFile";
typedef HRESULT (*ImageFileToThumbnailFileFunction)(const char16_t* imagePath, const char16_t* thumbnailPath,
                                                     int* width, int* height, int* colorDepth);
// The same call that also says why it failed, as UTF-8 text into a buffer.
inline constexpr char kImageFileToThumbnailFileWithReasonExport[] = "ImageFileToThumbnailFileWithReason";
typedef HRESULT (*ImageFileToThumbnailFileWithReasonFunction)(const char16_t* imagePath,
                                                               const char16_t* thumbnailPath, int* width, int* height,
                                                               int* colorDepth, char* reason, int32_t reasonCapacity);
// What the library answers for an image it makes no thumbnail of by design
// (too large, a pixel layout it does not reduce), as against a damaged one.
inline constexpr HRESULT kThumbnailSkipped = static_cast<HRESULT>(0x80070032u);

// Loads the library beside the component (null: the program) as
// <folder>/../VeDidodarIruruvad3.dll; null when it is not there.
HMODULE loadImagingServicesModule(HMODULE component);
HMODULE imagingServicesModule();
// Returns the module held before; the caller frees what it replaces.
HMODULE setImagingServicesModule(HMODULE module);

namespace ImagingServices {

// Writes a PNG thumbnail of the image file; E_FAIL without the library.
HRESULT ImageFileToThumbnailFile(const char16_t* imagePath, const char16_t* thumbnailPath, int* width, int* height,
                                 int* colorDepth);
// The same; on failure failure says why (empty from a library that does not).
HRESULT ImageFileToThumbnailFile(const char16_t* imagePath, const char16_t* thumbnailPath, int* width, int* height,
                                 int* colorDepth, std::string& failure);

} // namespace ImagingServices

#endif
