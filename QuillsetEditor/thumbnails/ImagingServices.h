#ifndef QUILLSETEDITOR_THUMBNAILS_IMAGINGSERVICES_H
#define QUILLSETEDITOR_THUMBNAILS_IMAGINGSERVICES_H

#include "platform/com/ComTypes.h"
#include "platform/win/WinTypes.h"

// The imaging-services library the thumbnails call. It is loaded from the
// folder above the component's own and bound lazily on first use.
inline constexpr char16_t kImagingServicesLibrary[] = u"VeDidodarIruruvad3.dll";
// The export it offers, with C linkage.
inline constexpr char kImageFileToThumbnailFileExport[] = "ImageFileToThumbnailFile";
typedef HRESULT (*ImageFileToThumbnailFileFunction)(const char16_t* imagePath, const char16_t* thumbnailPath,
                                                     int* width, int* height, int* colorDepth);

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

} // namespace ImagingServices

#endif
