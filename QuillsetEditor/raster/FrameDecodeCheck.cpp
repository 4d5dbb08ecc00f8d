// Whether an image the codecs recognise decodes to its last row: its rows
// are read one at a time and dropped, so a large image costs one row.
#include "QuillsetEditor/raster/Raster2KVX.h"

#include "pixlore/runtime/DataBuffer.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/ImagePlausibility.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowDamageRecord.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/png/PngReader.h"
#include "pixlore/codecs/png/PngRowIterator.h"

#include <memory>
#include <string>
#include <vector>

using namespace Pixlore;

namespace {

std::string rowText(int64_t row, int64_t rows)
{
    return "row " + std::to_string(row + 1) + " of " + std::to_string(rows);
}

std::string messageOf(const PIXLOREException& raised)
{
    const char* text = raised.getMessage().data();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("the codec cannot read it");
}

// The codec holds a whole interlaced image to hand out its rows in order;
// libpng itself decodes every pass into a single row.
std::string interlacedPngFailure(const FileSpecifier& file)
{
    auto input = std::make_shared<CodecInputFile>();
    if (!input->open(file))
        return "it cannot be opened again";
    PngReader reader(input);
    reader.readInfo();
    int passes = 1;
    std::vector<uint8_t> row(reader.prepareRows(pngFrameKind(reader.header()), passes));
    const int64_t height = reader.header().height;
    int64_t done = 0;
    try {
        for (int pass = 0; pass < passes; ++pass)
            for (int64_t y = 0; y < height; ++y, ++done)
                reader.readRow(row.data());
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        return "pass " + std::to_string(done / height + 1) + " of " + std::to_string(passes) + ", " +
               rowText(done % height, height) + ": " + messageOf(*owned);
    }
    return std::string();
}

} // namespace

std::string CRaster2KVXImp::FrameDecodeFailure(ReadImageFileFrameInterface& frame, const FileSpecifier& file,
                                               uint64_t fileBytes)
{
    int32_t height = 0, width = 0;
    frame.getSize(height, width);
    std::unique_ptr<RowIteratorInterface> rows;
    int32_t row = 0;
    try {
        rows.reset(frame.getRowIterator());
        if (!rows)
            return "the codec gives no rows";
        if (rows->getRowCount() != height || rows->getWidth() != width)
            return "the codec gives " + std::to_string(rows->getWidth()) + " x " + std::to_string(rows->getRowCount()) +
                   " pixels of " + std::to_string(width) + " x " + std::to_string(height);
        std::string implausible =
            implausibleImageSize(uint64_t(rows->getBytesPerRow()) * uint64_t(height), fileBytes, width, height);
        if (!implausible.empty())
            return implausible;
        if (dynamic_cast<PngInterlacedRowIterator*>(rows.get()) != nullptr)
            return interlacedPngFailure(file);
        DataBuffer buffer(rows->getBytesPerRow());
        rows->start();
        for (; row < height; ++row) {
            rows->getRow(buffer);
            rows->next();
        }
        // Readers that fill what a short or corrupt file lacks say so here.
        std::string damage = rowDamageOf(*rows);
        rows->finish();
        return damage;
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        return rowText(row, height) + ": " + messageOf(*owned);
    }
    return std::string();
}
