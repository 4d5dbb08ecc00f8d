/*
 * Builds a package file for thumbnail tests from a plain list of sheets. Each entry becomes a plot
 * section with an image resource over its bytes and, if asked for, a graphics resource. The
 * sections are gathered in a local owner first; then the writer takes them in list order and
 * writes the file in one go.
 */
#ifndef TESTS_THUMBNAILS_RASTERPACKAGE_H
#define TESTS_THUMBNAILS_RASTERPACKAGE_H

#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"
#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Owner.h"

#include <memory>
#include <string>
#include <vector>

namespace ThumbnailTest {

// One sheet of a package: its title, its raster image (PNG, JPEG, ... bytes)
// and whether it also carries 2D graphics, which keeps it from a thumbnail.
struct RasterSheet {
    std::u16string title;
    // Raw bytes that may contain zeros, so their extent is size() and not a terminator.
    std::string image;
    std::string mimeType = "image/png";
    bool withGraphics = false;
};

// Writes a package of such sheets the way import leaves them: each a plot
// sheet with its image as its raster overlay.
inline void writeRasterPackage(const std::string& path, const std::vector<RasterSheet>& sheets)
{
    using namespace KVXToolkit;
    using KVXCore::KVXString;
    // The sections name this object as their owner, and its destructor deletes them. They are
    // freed on every way out of the function, also when writing throws.
    struct Model : KVXCore::KVXOwner {
        std::vector<KVXSection*> sections;
        ~Model() override
        {
            for (KVXSection* section : sections)
                delete section;
        }
    } model;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const RasterSheet& sheet = sheets[i];
        // Sheets are numbered from 1 in list order, so sheets[0] gets 1.0.
        auto* section = new KVXEPlotSection(KVXString(sheet.title.c_str()), KVXString(), double(i + 1), KVXSource(),
                                            0xFFFFFF, nullptr);
        section->own(&model);
        model.sections.push_back(section);
        // The index keeps names distinct within the package, as in "image0.png" and "image1.jpg".
        // Every type other than image/png gets ".jpg".
        const std::string href = "image" + std::to_string(i) + (sheet.mimeType == "image/png" ? ".png" : ".jpg");
        auto* image = new KVXImageResource(KVXString(u"Image"), KVXString(KVXResourceRole::kRasterOverlay),
                                           KVXString(sheet.mimeType.c_str()), KVXString(), KVXString(), KVXString(),
                                           KVXString());
        image->setHref(KVXString(href.c_str()));
        image->attachInputStream(new KVXCore::KVXBufferInputStream(sheet.image.data(), sheet.image.size()),
                                 int32_t(sheet.image.size()));
        section->addResource(image, true, true, true, nullptr);
        if (sheet.withGraphics) {
            // Static, so the bytes outlive every stream built over them. The resource matters here
            // for its role; its content is no real drawing.
            static const std::string graphics = "not read";
            auto* stream = new KVXResource(KVXString(u"plan.y2d"), KVXString(KVXResourceRole::k2DStreamingGraphics),
                                           KVXString(u"application/x-y2d"), KVXString(u"plan.y2d"));
            stream->attachInputStream(new KVXCore::KVXBufferInputStream(graphics.data(), graphics.size()),
                                      int32_t(graphics.size()));
            section->addResource(stream, true, true, true, nullptr);
        }
    }
    // Declared after model, so the writer is destroyed first, while the sections it was given
    // still exist.
    KVXPackageWriter writer(KVXCore::KVXFile(path.c_str()), KVXString(), nullptr);
    for (KVXSection* section : model.sections)
        writer.addSection(section);
    writer.write(KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), -1);
}

} // namespace ThumbnailTest

#endif
