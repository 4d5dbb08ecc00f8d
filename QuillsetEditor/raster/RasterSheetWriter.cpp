/*
 * Builds the sheet that shows one image at its physical size, centred on its paper, and adds it to
 * a package writer. WriteSheet takes the size, densities and bit depth from the converter, so
 * those must be set for the image before the call. The file's times and path come from a facts
 * record filled beforehand, where an empty field means unknown and its property is left out. The
 * finished sheet goes into the converter's own lists, which must outlast the writing of the
 * package.
 */
#include "QuillsetEditor/raster/Raster2KVX.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

using KVXCore::KVXString;
using namespace KVXToolkit;

// Gives an empty string when the time has no calendar form or its text would not fit, which
// GetSourceFileFacts then keeps as an unknown time. The milliseconds are fixed at zero.
std::string CRaster2KVXImp::TimeText(const int64_t* secondsSince1970)
{
    time_t seconds = secondsSince1970 != nullptr ? time_t(*secondsSince1970) : std::time(nullptr);
    struct tm utc;
    if (gmtime_r(&seconds, &utc) == nullptr)
        return std::string();
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000", utc.tm_year + 1900, utc.tm_mon + 1,
                          utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    if (n <= 0 || size_t(n) >= sizeof text)
        return std::string();
    return std::string(text, size_t(n));
}

void CRaster2KVXImp::GetSourceFileFacts(SourceFileFacts& facts, const KVXString& imagePath)
{
    facts = SourceFileFacts();
    std::string path = imagePath.toUTF8<std::string>();
    struct statx attributes;
    if (path.empty() || statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &attributes) != 0)
        return;
    // The kernel sets a mask bit just for what the file system supplied; some keep no birth time,
    // and the field means nothing then.
    if (attributes.stx_mask & STATX_BTIME) {
        int64_t seconds = attributes.stx_btime.tv_sec;
        facts.creationTime = TimeText(&seconds);
    }
    if (attributes.stx_mask & STATX_MTIME) {
        int64_t seconds = attributes.stx_mtime.tv_sec;
        facts.modificationTime = TimeText(&seconds);
    }
    facts.path = imagePath;
    size_t slash = path.find_last_of('/');
    facts.fileName = KVXString(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
}

void CRaster2KVXImp::WriteSheet(CRaster2KVXImp& converter, KVXPackageWriter& writer, const KVXSource& source,
                                const SourceFileFacts& facts, const uint8_t* bytes, size_t size,
                                const KVXString& mimeType, int32_t pageNumber)
{
    // The stream's length is passed as an int32_t further down, so a larger size would not survive
    // the cast.
    if (size > size_t(INT32_MAX))
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Image too large", "WriteSheet");
    PaperSize paper = ComputePaperSize(converter);
    // Here t is paper units per inch and v turns a density per centimetre into one per inch, so t
    // / (v * density) is the size of a pixel on paper. At 300 per inch on millimetre paper that is
    // 25.4 / 300, about 0.0847; 118.11 per centimetre times 2.54 gives the same 300.
    double t = paper.millimetres == 1 ? 25.4 : 1.0;
    double v = converter.densityUnit == 3 ? 2.54 : 1.0;
    // The scale sits on the diagonal and the offset in the last row. Half the spare paper goes on
    // either side: an image 254 wide on paper 297 wide starts at 21.5.
    double transform[16] = {t / (v * converter.xDensity), 0, 0, 0, 0, t / (v * converter.yDensity), 0, 0, 0, 0, 1, 0,
                            (paper.paperWidth - paper.imageWidth) / 2, (paper.paperHeight - paper.imageHeight) / 2,
                            0, 1};

    double clip[4] = {0, 0, paper.paperWidth, paper.paperHeight};
    KVXPaper sheetPaper(paper.paperWidth, paper.paperHeight, paper.millimetres == 1 ? 0 : 1, 0x00FFFFFF, clip, 1);
    std::string title = facts.fileName.toUTF8<std::string>();
    if (pageNumber > 0)
        title += " " + std::to_string(pageNumber);
    title += " " + std::to_string(converter.width) + "x" + std::to_string(converter.height) + "x" +
             std::to_string(converter.bitsPerPixel);
    std::unique_ptr<KVXEPlotSection> section(
        new KVXEPlotSection(KVXString(title.c_str()), KVXString(), 1.0, source, 0x00FFFFFF, &sheetPaper));
    std::unique_ptr<KVXImageResource> image(new KVXImageResource(KVXString(), KVXResourceRole::kRasterOverlay,
                                                                 mimeType, KVXString(), KVXString(), KVXString(),
                                                                 KVXString()));

    // The properties are a courtesy: a failure leaves the sheet without them.
    try {
        std::string now = TimeText(nullptr);
        auto add = [&](const KVXString& name, const KVXString& value, const KVXString& type) {
            section->addProperty(new KVXProperty(name, value, KVXString(), type, KVXString()), true);
        };
        if (!facts.creationTime.empty())
            add(u"sourceCreationTime", KVXString(facts.creationTime.c_str()), u"timeInstant");
        if (!facts.modificationTime.empty())
            add(u"sourceModificationTime", KVXString(facts.modificationTime.c_str()), u"timeInstant");
        add(u"creationTime", KVXString(now.c_str()), u"timeInstant");
        add(u"modificationTime", KVXString(now.c_str()), u"timeInstant");
        if (!facts.path.isEmpty())
            add(u"description", facts.path, KVXString());
        if (!converter.name.isEmpty())
            add(u"author", converter.name, KVXString());
    } catch (...) {
    }

    image->setGraphicAttributes(transform, nullptr, nullptr, true, 0, 0, 0);
    image->setImageAttributes(converter.bitsPerPixel, false, false, 0, nullptr);
    image->attachInputStream(new KVXCore::KVXBufferInputStream(bytes, size), int32_t(size));
    // Noted while the pointer is still held here, since the next line gives it up to the section.
    converter.sheets.images.push_back(image.get());
    section->addResource(image.release(), true, true, true, nullptr);
    // The package writer only lends the sheet: the converter keeps it.
    section->own(&converter.sheets);
    converter.sheets.list.push_back(section.release());
    writer.addSection(converter.sheets.list.back());
}
