/*
 * Opens an RLC file as a list of frames and decodes their run-coded rows into one-bit pixels. The
 * RlcReadFile constructor collects the sources, _createFrame opens one for its sizes, and the
 * frame then takes its rows from that source but its properties from the trailer of the file first
 * opened. The data starts with two big-endian 16-bit sizes; each row follows as a run count and
 * that many start and end pairs. Rows have no index, so the iterator has to decode them in order,
 * carrying the next row's count from one call to the next.
 */
#include "pixlore/codecs/rlc/RlcReadFile.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/SideFileResolver.h"
#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/rlc/RlcProperties.h"
#include "pixlore/models/DataModel.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

namespace {

// The run data is big-endian, while the trailer's reference block is little-endian.
uint32_t bigEndian16(const uint8_t* bytes)
{
    return uint32_t(bytes[0] << 8 | bytes[1]);
}

// The length passed counts the terminating zero, which c_str() supplies.
FileSpecifier narrowSpecifier(const std::string& path)
{
    return FileSpecifier(StringBuffer(static_cast<int32_t>(path.size() + 1), path.c_str(), StringBuffer::kNarrow),
                         FileSpecifier::kFileSystemPath);
}

// Rows and columns from the first four bytes; false when they are not there.
bool readSizes(const CodecInputFile& file, int32_t& rows, int32_t& columns)
{
    uint8_t sizes[4];
    if (file.readAt(0, sizes, sizeof sizes) != int64_t(sizeof sizes))
        return false;
    // Read as unsigned, so a side can reach 65535 here; _createFrame turns down a side of 0.
    rows = static_cast<int32_t>(bigEndian16(sizes));
    columns = static_cast<int32_t>(bigEndian16(sizes + 2));
    return true;
}

// Sets the pixels from columns - end up to columns - start.
void setRun(uint8_t* row, uint32_t from, uint32_t to)
{
    // Single bits up to a byte boundary, then whole bytes, then the remaining bits, with the
    // leftmost pixel in the highest bit. From 5 to 18 this sets 0x07 in byte 0, 0xFF in byte 1 and
    // 0xC0 in byte 2. An empty range sets nothing.
    uint32_t at = from;
    for (; at < to && (at & 7); ++at)
        row[at >> 3] |= uint8_t(0x80 >> (at & 7));
    for (; at + 8 <= to; at += 8)
        row[at >> 3] = 0xFF;
    for (; at < to; ++at)
        row[at >> 3] |= uint8_t(0x80 >> (at & 7));
}

} // namespace

// Walks all rows without decoding them and stops at the first broken rule. This is stricter than
// _decodeRow, which leaves out a bad run and goes on.
bool rlcRunsAreSound(const CodecInputFile& file)
{
    const int64_t size = file.size();
    uint8_t sizes[4];
    if (file.readAt(0, sizes, sizeof sizes) != int64_t(sizeof sizes))
        return false;
    // Taken as signed, so a size of 0x8000 or more turns negative and fails the test below; sides
    // up to 32767 pass.
    const int32_t rows = static_cast<int16_t>(bigEndian16(sizes));
    const int32_t columns = static_cast<int16_t>(bigEndian16(sizes + 2));
    // Each row needs at least its two-byte count, so 1000 rows cannot fit in fewer than 2000
    // bytes. This rejects many files before the walk begins.
    if (rows < 1 || columns < 1 || size < 2 * int64_t(rows))
        return false;
    CodecByteReader reader(file, 4);
    int64_t runs = 0;
    for (int32_t row = 0; row < rows; ++row) {
        if (reader.ensure(2) < 2)
            return false;
        const uint32_t count = bigEndian16(reader.data());
        reader.consume(2);
        uint32_t previousEnd = 0;
        for (uint32_t run = 0; run < count; ++run) {
            if (reader.ensure(4) < 4)
                return false;
            const uint32_t start = bigEndian16(reader.data());
            const uint32_t end = bigEndian16(reader.data() + 2);
            reader.consume(4);
            // Runs may touch or be empty but not overlap: after 10 to 20, a run from 20 to 30
            // passes and one from 19 to 30 fails.
            if (start < previousEnd || start > uint32_t(columns) || end < start || end > uint32_t(columns))
                return false;
            previousEnd = end;
        }
        runs += count;
    }
    // Data whose row counts are all 0 breaks no rule above, so at least one run is asked for as
    // evidence of the format.
    return runs > 0;
}

// Cleans the name part by part and puts it behind the image's folder; path is set only on success.
// For the image maps/a.rlc, the reference sub\.\b.rlc gives maps/sub/b.rlc.
bool rlcReferencedPath(const std::string& imagePath, const std::string& reference, std::string& path)
{
    if (reference.empty() || reference.find('\0') != std::string::npos)
        return false;
    std::string name = reference;
    // This must come before the checks, which look for '/' alone: otherwise "..\b.rlc" would be a
    // single part and pass the test for "..".
    std::replace(name.begin(), name.end(), '\\', '/');
    // Nothing absolute, no drive, no way out of the image's folder.
    if (name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    std::string joined;
    size_t from = 0;
    // With <=, a name that ends in a slash yields one last empty part, which is dropped. At the
    // final part, to is name.size(), so from moves past it and the loop ends.
    while (from <= name.size()) {
        const size_t to = std::min(name.find('/', from), name.size());
        const std::string part = name.substr(from, to - from);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            joined += (joined.empty() ? "" : "/") + part;
        from = to + 1;
    }
    // A name such as "./" has no part left to open.
    if (joined.empty())
        return false;
    const size_t slash = imagePath.find_last_of('/');
    path = (slash == std::string::npos ? std::string() : imagePath.substr(0, slash + 1)) + joined;
    return true;
}

// Lists the frames in directory order and stores each one's directory index, so that getProperties
// can find the entry again. A file without a trailer gives one frame, itself, with entry 0. If the
// file cannot be opened, the frame count stays 0.
RlcReadFile::RlcReadFile(ImageFormatCodec* codec, const FileSpecifier& file, SideFileResolver* resolver,
                         std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : ReadImageFileBase(codec, file), _correlations(std::move(correlations))
{
    _frameCount = 0;
    CodecInputFile input;
    if (!input.open(file))
        return;
    RasterTrailer trailer;
    if (input.size() <= RasterTrailer::kBytes || !trailer.read(input, RasterTrailer::kRlcKind)) {
        _sources.push_back(Source{file, 0});
    } else {
        std::string imagePath;
        codecFilePath(file, imagePath);
        // The limit counts accepted sources, not entries, so a reference that is passed over takes
        // up no frame.
        for (size_t index = 0; index < trailer.entries.size() && _sources.size() < size_t(kMaxFrames); ++index) {
            const RasterTrailer::Entry& entry = trailer.entries[index];
            if (entry.type == RasterTrailer::kHeaderBlock) {
                _sources.push_back(Source{file, int32_t(index)});
                continue;
            }
            if (entry.type != RasterTrailer::kReferenceHeader)
                continue;
            RlcReferenceBlock block;
            // Without a terminating zero the end of the path is unknown, so the reference is
            // passed over.
            if (!block.read(input, entry.offset) || !block.terminated)
                continue;
            std::string referenced;
            FileSpecifier source;
            // The file beside the image comes first, and only if this codec recognises it.
            // Otherwise the resolver, when there is one, gets the path as the block holds it, not
            // the joined one.
            if (rlcReferencedPath(imagePath, block.path, referenced) &&
                codec->identifyFile(narrowSpecifier(referenced), nullptr) == ImageFormatCodec::kRecognised)
                source = narrowSpecifier(referenced);
            else if (!resolver ||
                     !resolver->resolveReference(codec, file, narrowSpecifier(block.path), source))
                continue;
            _sources.push_back(Source{source, int32_t(index)});
        }
    }
    _frameCount = static_cast<int32_t>(_sources.size());
    // A trailer that yields no usable source leaves the object without frames and not valid.
    _valid = _frameCount > 0;
}

// An index outside the frames answers with the file that was opened.
FileSpecifier RlcReadFile::copyFileSpecifier(int32_t index) const
{
    return index >= 0 && index < _frameCount ? _sources[size_t(index)].file : _file;
}

// Opens the source just for its sizes and returns null when that fails or a side is 0. The index
// must be below _frameCount, as it goes straight into _sources. The frame keeps file specifiers,
// not the open file, so each row iterator opens the source for itself.
ReadImageFileFrameInterface* RlcReadFile::_createFrame(int32_t index)
{
    // Frame 0 is always the file's own image.
    const FileSpecifier& source = index == 0 ? _file : _sources[size_t(index)].file;
    CodecInputFile input;
    int32_t rows = 0, columns = 0;
    if (!input.open(source) || !readSizes(input, rows, columns) || rows < 1 || columns < 1)
        return nullptr;
    return new RlcReadFileFrame(_file, source, index, _sources[size_t(index)].entry, rows, columns,
                                index == 0 ? _correlations : nullptr);
}

RlcReadFileFrame::RlcReadFileFrame(const FileSpecifier& file, const FileSpecifier& source, int32_t index,
                                   int32_t entry, int32_t rows, int32_t columns,
                                   std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : _file(file), _source(source), _entry(entry), _correlations(std::move(correlations))
{
    _frameNumber = index;
    _height = rows;
    _width = columns;
    _colorModelKind = kBitonalKind;
    _dataType = kOneBit;
    _bitsUsedPerPixel = 1;
    // Tests the member, because the parameter has been moved from and is empty by now. Frames
    // other than 0 are given none.
    if (_correlations)
        loadSideFileCorrelations(*_correlations, _height, _width);
}

RowIteratorInterface* RlcReadFileFrame::getRowIterator()
{
    return new RlcRowIteratorUC_1_1(_source, _height, _width);
}

// Builds a new set on each call from the trailer of _file, even for a frame whose rows lie in
// another file. Without a trailer, only the side-file correlations are offered to the set.
FormatCodecPropertySetIterator* RlcReadFileFrame::getProperties()
{
    RlcPropertySetIterator* properties = new RlcPropertySetIterator;
    CodecInputFile input;
    // These are the sizes of _file and serve the reference branch, whose block holds none; a
    // header block brings its own.
    int32_t rows = 0, columns = 0;
    RasterTrailer trailer;
    if (input.open(_file) && readSizes(input, rows, columns) && input.size() > RasterTrailer::kBytes &&
        trailer.read(input, RasterTrailer::kRlcKind)) {
        // The directory is read anew here, so the index stored at opening is checked against it
        // again.
        if (_entry >= 0 && size_t(_entry) < trailer.entries.size()) {
            const RasterTrailer::Entry& entry = trailer.entries[size_t(_entry)];
            if (entry.type == RasterTrailer::kHeaderBlock) {
                RasterHeaderBlock header;
                header.read(input, entry.offset);
                RlcCorrelation correlation(header.placement, header.columns, header.rows);
                RlcDensity density(header.placement.resolution);
                RlcForegroundColor foreground(header.foreground);
                properties->addProperty(&correlation);
                properties->addProperty(&density);
                properties->addProperty(&foreground);
            } else if (entry.type == RasterTrailer::kReferenceHeader) {
                RlcReferenceBlock block;
                block.read(input, entry.offset);
                RlcCorrelation correlation(block.placement, columns, rows);
                RlcDensity density(block.placement.resolution);
                RlcImageReference reference(StringBuffer(static_cast<int32_t>(block.path.size() + 1),
                                                         block.path.c_str(), StringBuffer::kNarrow));
                RlcForegroundColor foreground(block.foreground);
                properties->addProperty(&correlation);
                properties->addProperty(&density);
                properties->addProperty(&reference);
                properties->addProperty(&foreground);
            }
        }
        // Edits are reported with frame 0 alone, one property for each edits entry in the
        // directory.
        if (_frameNumber == 0)
            for (const RasterTrailer::Entry& entry : trailer.entries)
                if (entry.type == RasterTrailer::kRasterEdits) {
                    std::unique_ptr<RlcRasterEdits> edits = readRasterEdits<RlcFamily>(input, entry);
                    properties->addProperty(edits.get());
                }
    }
    addUsableCorrelations(_correlations.get(), *properties);
    return properties;
}

// Builds the whole set, reading the trailer again, to find one property; a caller that needs
// several does better with getProperties.
FormatCodecPropertyInterface* RlcReadFileFrame::getProperty(const StringBuffer& name)
{
    return cloneFirstNamed(getProperties(), name);
}

FormatCodecPropertyInterface* RlcReadFileFrame::getProperty(int32_t id)
{
    return cloneFirstWithId(getProperties(), id);
}

// A row is rounded up to whole bytes: 10 columns take 2.
RlcRowIteratorUC_1_1::RlcRowIteratorUC_1_1(const FileSpecifier& source, int32_t rows, int32_t columns)
    : SequentialRowIterator(rows, columns, (columns + 7) / 8), _file(new CodecInputFile), _row(0), _count(-1)
{
    _file->open(source);
}

// Defined here because the header only declares CodecInputFile and CodecByteReader, and unique_ptr
// needs the full types to delete them.
RlcRowIteratorUC_1_1::~RlcRowIteratorUC_1_1() = default;

// A fresh reader at byte 4, the row number and the unknown count belong together: resetting all
// three lets a new pass start again from the first row.
void RlcRowIteratorUC_1_1::_beginRows()
{
    _reader.reset(new CodecByteReader(*_file, 4));
    _row = 0;
    _count = -1;
}

void RlcRowIteratorUC_1_1::_endRows()
{
    _reader.reset();
}

// Leaves count as it was when the data ends; _decodeRow relies on this to keep its -1.
bool RlcRowIteratorUC_1_1::_readCount(int32_t& count)
{
    if (_reader->ensure(2) < 2)
        return false;
    count = static_cast<int32_t>(bigEndian16(_reader->data()));
    _reader->consume(2);
    return true;
}

// Every row but the first finds its count already read by the call before. Once the data ends,
// _count stays -1, so each later row comes out clear and is noted as damaged.
void RlcRowIteratorUC_1_1::_decodeRow(uint8_t* row)
{
    const size_t bytes = static_cast<size_t>(getBytesPerRow());
    const uint32_t columns = static_cast<uint32_t>(getWidth());
    std::memset(row, 0, bytes);
    const bool first = _row++ == 0;
    int32_t count = _count;
    _count = -1;
    if ((first && !_readCount(count)) || count < 0) {
        _noteRowDamage(kDataEndsEarlyText);
        return;
    }
    uint32_t previousEnd = 0;
    for (int32_t run = 0; run < count; ++run) {
        if (_reader->ensure(4) < 4) {
            _noteRowDamage(kDataEndsEarlyText);
            // Takes back the runs already set, so a row cut short comes out clear and not partly
            // drawn.
            std::memset(row, 0, bytes);
            return;
        }
        const uint32_t start = bigEndian16(_reader->data());
        const uint32_t end = bigEndian16(_reader->data() + 2);
        // Consumed before the check, so that a run left out does not shift the reading of the
        // next. previousEnd then still holds the end of the last good run.
        _reader->consume(4);
        // Runs out of order or past the row's edge are left out.
        if (start < previousEnd || end < start || end > columns) {
            _noteRowDamage("a run out of order or past the row's edge");
            continue;
        }
        previousEnd = end;
        // Runs are counted from the right edge: with 100 columns, a run from 10 to 20 sets pixels
        // 80 to 89. The check above keeps both subtractions from wrapping below 0.
        setRun(row, columns - end, columns - start);
    }
    // No count is read after the last row, as the bytes there are no longer run data.
    if (_row < getRowCount() && !_readCount(_count))
        _count = -1;
}

} // namespace Pixlore
