/*
 * Puts one raster image file into a package as sheets. AddSheets looks at the first two bytes and
 * sends TIFF files down its own path and other files through the codecs in _codecPath. Both paths
 * fill in the size, density and depth members of a single image and test that it decodes before
 * they hand the file's bytes to the sheet writer. Those bytes are kept in blocks, and a failure
 * returns a code and leaves its reason in _failure. Convert wraps this for one image and writes
 * the package only on success.
 */
#include "QuillsetEditor/raster/Raster2KVX.h"

#include "kvxcore/files/File.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"

#include "pixlore/codecs/CodecRegistry.h"
#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/bmp/BmpFormatCodec.h"
#include "pixlore/codecs/cals/CalsFormatCodec.h"
#include "pixlore/codecs/flic/FlicFormatCodec.h"
#include "pixlore/codecs/gif/GifFormatCodec.h"
#include "pixlore/codecs/ig4/Ig4FormatCodec.h"
#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/pcx/PcxFormatCodec.h"
#include "pixlore/codecs/pict/PictFormatCodec.h"
#include "pixlore/codecs/png/PngFormatCodec.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/rlc/RlcFormatCodec.h"
#include "pixlore/codecs/targa/TargaFormatCodec.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <typeinfo>

using KVXCore::KVXString;
using namespace KVXToolkit;

namespace {

// Reads a number of the file's byte order; false past the end.
struct TiffBytes {
    const uint8_t* data;
    size_t size;
    bool bigEndian;

    bool u16(uint64_t at, uint32_t& out) const
    {
        // Testing the offset first keeps size - at from wrapping around when the offset lies past
        // the end.
        if (at > size || size - at < 2)
            return false;
        out = bigEndian ? (uint32_t(data[at]) << 8 | data[at + 1]) : (uint32_t(data[at + 1]) << 8 | data[at]);
        return true;
    }
    bool u32(uint64_t at, uint32_t& out) const
    {
        uint32_t a = 0, b = 0;
        if (!u16(at, a) || !u16(at + 2, b))
            return false;
        // Each half is already in the right byte order, so only the order of the halves differs:
        // 00 00 01 2C in a big-endian file and 2C 01 00 00 in a little-endian one both give 300.
        out = bigEndian ? (a << 16 | b) : (b << 16 | a);
        return true;
    }
    // The first value of an entry: in the entry when it fits, else at its offset.
    bool first(uint64_t entry, uint32_t& out) const
    {
        uint32_t type = 0, count = 0;
        if (!u16(entry + 2, type) || !u32(entry + 4, count))
            return false;
        // Type 3 is a 2-byte SHORT, 4 a 4-byte LONG and 1 a BYTE; other types are refused. On
        // failure out stays untouched, so callers keep their defaults.
        uint32_t width = type == 3 ? 2 : type == 4 ? 4 : type == 1 ? 1 : 0;
        if (width == 0)
            return false;
        uint64_t at = entry + 8;
        // The value field of an entry holds 4 bytes. Three SHORT values, as in the sample depths
        // of an RGB image, need 6, so the field holds an offset instead; two still fit in place.
        // The product is taken in 64 bits so that a huge count cannot overflow.
        if (uint64_t(count) * width > 4) {
            uint32_t offset = 0;
            if (!u32(entry + 8, offset))
                return false;
            at = offset;
        }
        if (width == 1) {
            if (at >= size)
                return false;
            out = data[at];
            return true;
        }
        return width == 2 ? u16(at, out) : u32(at, out);
    }
    // A RATIONAL at the entry's offset; false for a zero denominator.
    bool rational(uint64_t entry, float& out) const
    {
        uint32_t offset = 0, numerator = 0, denominator = 0;
        // The numerator and the denominator are two consecutive 4-byte numbers, so 300 and 1 give
        // 300.0. On failure the caller's density keeps its earlier value.
        if (!u32(entry + 8, offset) || !u32(offset, numerator) || !u32(uint64_t(offset) + 4, denominator) ||
            denominator == 0)
            return false;
        out = float(double(numerator) / double(denominator));
        return true;
    }
};

// Holding a reference is sound because type_info objects live until the program ends.
struct MimeByCodec {
    const std::type_info& codec;
    const char16_t* mime;
};

// The codecs in the order they are asked; a codec this library lacks is left out.
std::vector<std::unique_ptr<Pixlore::ImageFormatCodec>> makeCodecs()
{
    std::vector<std::unique_ptr<Pixlore::ImageFormatCodec>> codecs;
    codecs.emplace_back(new Pixlore::BmpFormatCodec());
    codecs.emplace_back(new Pixlore::CalsFormatCodec());
    codecs.emplace_back(new Pixlore::FlicFormatCodec());
    codecs.emplace_back(new Pixlore::GifFormatCodec());
    codecs.emplace_back(new Pixlore::Ig4FormatCodec());
    codecs.emplace_back(new Pixlore::JfifFormatCodec());
    codecs.emplace_back(new Pixlore::PcxFormatCodec());
    codecs.emplace_back(new Pixlore::PictFormatCodec());
    codecs.emplace_back(new Pixlore::PngFormatCodec());
    codecs.emplace_back(new Pixlore::RlcFormatCodec());
    codecs.emplace_back(new Pixlore::TargaFormatCodec());
    return codecs;
}

KVXString mimeOf(const Pixlore::ImageFormatCodec& codec)
{
    static const MimeByCodec kMimes[] = {
        {typeid(Pixlore::BmpFormatCodec), u"image/bmp"},     {typeid(Pixlore::JfifFormatCodec), u"image/jpeg"},
        {typeid(Pixlore::PngFormatCodec), u"image/png"},     {typeid(Pixlore::GifFormatCodec), u"image/gif"},
        {typeid(Pixlore::CalsFormatCodec), u"image/cals"},   {typeid(Pixlore::FlicFormatCodec), u"image/flic"},
        {typeid(Pixlore::Ig4FormatCodec), u"image/ig4"},     {typeid(Pixlore::PcxFormatCodec), u"image/pcx"},
        {typeid(Pixlore::PictFormatCodec), u"image/pict"},   {typeid(Pixlore::RlcFormatCodec), u"image/rlc"},
        {typeid(Pixlore::TargaFormatCodec), u"image/targa"},
    };
    // Compares the exact dynamic type, so a class derived from a listed codec would not match and
    // would give an empty string. A codec added to makeCodecs needs an entry here too.
    for (const MimeByCodec& entry : kMimes)
        if (typeid(codec) == entry.codec)
            return KVXString(entry.mime);
    return KVXString();
}

} // namespace

CRaster2KVXImp::CRaster2KVXImp(const KVXString& name_) : name(name_) {}

CRaster2KVXImp::~CRaster2KVXImp() = default;

// Deletes the sections and the images' streams, but not the resources in images themselves.
CRaster2KVXImp::Sheets::~Sheets()
{
    // A package never written leaves its streams attached.
    for (KVXResource* image : images)
        delete image->getInputStream(false);
    for (KVXSection* section : list)
        delete section;
}

namespace {

// Opened without waiting: a FIFO or a device is refused before it could block.
int openRegular(const std::string& path, std::string& failure)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The caller closes the descriptor.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        failure = std::strerror(errno);
        return -1;
    }
    struct stat info;
    // Asks the open descriptor rather than the path, so the answer holds for the very file that is
    // read next, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure = "Not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

const char kDamagedText[] = "the image is damaged or truncated";

} // namespace

int32_t CRaster2KVXImp::_fail(int32_t code, std::string reason)
{
    _failure = std::move(reason);
    return code;
}

// Reads the whole file as large as it was when opened, up to INT32_MAX bytes. On failure _failure
// is already set, so callers return a code without calling _fail. An empty file succeeds with no
// bytes.
bool CRaster2KVXImp::_readFile(const KVXString& path, std::vector<uint8_t>& bytes)
{
    int fd = openRegular(path.toUTF8<std::string>(), _failure);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && info.st_size >= 0 && uint64_t(info.st_size) <= uint64_t(INT32_MAX);
    if (!ok)
        _failure = "the file is too large";
    if (ok) {
        bytes.assign(size_t(info.st_size), 0);
        size_t done = 0;
        while (ok && done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            // A read cut off by a signal is simply repeated. Short reads are normal and continue
            // at done, while 0 means the file ended before the size fstat gave.
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (!ok)
                _failure = n < 0 ? std::strerror(errno) : "the file became shorter while it was read";
            done += ok ? size_t(n) : 0;
        }
    }
    ::close(fd);
    return ok;
}

// Reads the facts of a single-page file from its first directory into the members. For a file with
// more pages it stops after setting multiPage, leaving size and density as they were. It returns
// false only if the directory does not fit in the file.
bool CRaster2KVXImp::ReadTiffFacts(const uint8_t* bytes, size_t size, bool& multiPage)
{
    multiPage = false;
    TiffBytes tiff{bytes, size, size >= 2 && bytes[0] == 'M'};
    uint32_t directory = 0, count = 0, next = 0;
    // The link to the next directory follows the 12-byte entries: a directory at 8 with 15 entries
    // has it at 8 + 2 + 180 = 190. Being able to read it proves that the entries before it lie
    // inside the file, so the tag reads in the loop need no check.
    if (!tiff.u32(4, directory) || !tiff.u16(directory, count) || !tiff.u32(uint64_t(directory) + 2 + 12ull * count, next))
        return false;
    multiPage = next != 0;
    if (multiPage)
        return true;
    // These are the TIFF defaults for files that leave the tags out.
    uint32_t bitsPerSample = 1, samplesPerPixel = 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t entry = uint64_t(directory) + 2 + 12ull * i;
        uint32_t tag = 0, value = 0;
        tiff.u16(entry, tag);
        switch (tag) {
        case 256:
            // The size members are signed, so a larger value is capped at INT32_MAX instead of
            // turning negative.
            if (tiff.first(entry, value))
                width = int32_t(value > uint32_t(INT32_MAX) ? INT32_MAX : value);
            break;
        case 257:
            if (tiff.first(entry, value))
                height = int32_t(value > uint32_t(INT32_MAX) ? INT32_MAX : value);
            break;
        case 258:
            if (tiff.first(entry, value))
                bitsPerSample = value;
            break;
        case 277:
            if (tiff.first(entry, value))
                samplesPerPixel = value;
            break;
        case 282:
            tiff.rational(entry, xDensity);
            break;
        case 283:
            tiff.rational(entry, yDensity);
            break;
        case 296:
            if (tiff.first(entry, value))
                densityUnit = int32_t(value);
            break;
        }
        // TIFF sorts its entries by tag, so nothing needed here follows 296. The break inside the
        // switch leaves only the switch, hence this second test.
        if (tag == 296)
            break;
    }
    // The first sample's depth stands for all of them: 8 bits times 3 samples gives 24.
    bitsPerPixel = uint8_t(bitsPerSample * samplesPerPixel);
    // Depends on paperMode, which AddSheets sets before either path runs. Mode 3, the metric
    // answer of LocalePaperMode, gives millimetres.
    inches = paperMode != 3;
    return true;
}

// Finds a codec for the file, has it decode the image as a test, then takes size, density and
// depth from it. The decoded rows are not kept; the sheet gets the file's own bytes.
int32_t CRaster2KVXImp::_codecPath(const KVXString& imagePath, KVXPackageWriter& writer, const KVXSource& source,
                                   const SourceFileFacts& facts, uint64_t fileBytes)
{
    // Declared before the registry, which is given plain pointers, so the codecs are destroyed
    // after it.
    std::vector<std::unique_ptr<Pixlore::ImageFormatCodec>> codecs = makeCodecs();
    Pixlore::CodecRegistry registry;
    for (auto& codec : codecs)
        registry.registerCodec(codec.get());
    Pixlore::FileSpecifier file(static_cast<const char16_t*>(imagePath));
    Pixlore::ImageFormatCodec* codec = nullptr;
    int32_t found = 0;
    const char kUnknownText[] = "not an image file this program reads";
    try {
        found = registry.findCodec(file, nullptr, codec);
    } catch (...) {
        return _fail(kNotRecognised, kUnknownText);
    }
    switch (found) {
    case Pixlore::ImageFormatCodec::kRecognised:
        break;
    case Pixlore::ImageFormatCodec::kUnsupportedVariant:
        return _fail(kUnsupportedVariant, "an unsupported variant of its format");
    case Pixlore::ImageFormatCodec::kNotRecognised:
        return _fail(kNotRecognised, kUnknownText);
    case Pixlore::ImageFormatCodec::kDamaged:
        return _fail(kDamaged, kDamagedText);
    default:
        return _fail(kOtherFailure, "the image cannot be read");
    }
    // A codec may report success without naming itself, and the pointer is used from here on.
    if (codec == nullptr)
        return _fail(kNotRecognised, kUnknownText);

    // Declared in the order they are opened, so an early return destroys the property and the
    // frame before the file they came from.
    std::unique_ptr<Pixlore::ReadImageFileInterface> read;
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame;
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> property;
    int32_t dataType = 0;
    try {
        read.reset(codec->openReadFile(file));
        if (read && read->isValid())
            frame.reset(read->openFrame(0));
        if (!frame)
            return _fail(kDamaged, std::string(kDamagedText) + ": its image cannot be opened");
        // The height comes first in this call.
        frame->getSize(height, width);
        dataType = frame->getDataType();
        property.reset(frame->getProperty(3));
    } catch (Pixlore::PIXLOREException* e) {
        // The exception is thrown as a pointer, and its text is copied into reason while the
        // object is still in scope.
        Pixlore::CaughtException owned(e);
        int32_t code = e->getCode();
        const char* text = e->getMessage().data();
        std::string reason = "the image cannot be opened";
        if (text && *text)
            reason += std::string(": ") + text;
        // Codes 0, 1, 3 and 4 have results of their own; the rest, 2 included, become
        // kOtherFailure.
        return _fail(code == 0 ? kDescriptorCode0 : code == 1 ? kUnsupportedVariant : code == 3 ? kDescriptorCode3
                                                  : code == 4 ? kDescriptorCode4 : kOtherFailure,
                     reason);
    } catch (...) {
        return _fail(kOtherFailure, "the image cannot be opened");
    }
    if (width <= 0 || height <= 0)
        return _fail(kDamaged, "the image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) +
                                   ")");
    // Opening the frame proves little about the pixel data, so the rows are read through before
    // anything is added to the package.
    std::string undecoded = FrameDecodeFailure(*frame, file, fileBytes);
    if (!undecoded.empty())
        return _fail(kDamaged, std::string(kDamagedText) + ": " + undecoded);
    xDensity = yDensity = 150;
    densityUnit = 2;
    // A missing property or one of another kind gives null here, which leaves 150 pixels per inch.
    if (auto* density = dynamic_cast<Pixlore::FormatCodecDensity*>(property.get())) {
        double x = 0, y = 0;
        int32_t unit = 0;
        density->getResolution(x, y);
        density->getUnit(unit);
        // Only x is tested: at 1 or less both axes keep 150, otherwise y is taken as it comes.
        if (x > 1) {
            xDensity = float(x);
            yDensity = float(y);
        }
        densityUnit = unit == Pixlore::FormatCodecDensity::kPerCentimetre ? 3 : 2;
    }
    static const uint8_t kBits[] = {1, 8, 16, 32, 64};
    // Types 1 to 4 give 8, 16, 32 and 64 bits; 0 and values outside the table give 1.
    bitsPerPixel = dataType >= 1 && dataType <= 4 ? kBits[dataType] : 1;
    inches = paperMode != 3;
    KVXString mime = mimeOf(*codec);
    // The frame goes before the reader that opened it, and both are gone before the file is read
    // again below.
    frame.reset();
    read.reset();

    auto bytes = std::make_unique<std::vector<uint8_t>>();
    if (!_readFile(imagePath, *bytes))
        return kNotRecognised;
    // Each buffer has its own allocation, so the pointers passed to WriteSheet stay valid when
    // blocks grows.
    blocks.push_back(std::move(bytes));
    WriteSheet(*this, writer, source, facts, blocks.back()->data(), blocks.back()->size(), mime, -1);
    return kWritten;
}

// The entry for one image, which may give several sheets. It returns kWritten or a failure code,
// and clears the reason left by an earlier call.
int32_t CRaster2KVXImp::AddSheets(const KVXString& imagePath, KVXPackageWriter& writer, const KVXSource& source,
                                  int32_t paperMode_)
{
    paperMode = paperMode_;
    _failure.clear();
    uint8_t mark[2] = {};
    uint64_t fileBytes = 0;
    {
        int fd = openRegular(imagePath.toUTF8<std::string>(), _failure);
        if (fd < 0)
            return kNotRecognised;
        ssize_t n = ::pread(fd, mark, 2, 0);
        // The error text is taken at once, since the fstat and close that follow may change errno.
        std::string cause = n < 0 ? std::strerror(errno) : "too short to be an image";
        struct stat info;
        fileBytes = ::fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
        ::close(fd);
        if (n != 2)
            return _fail(kNotRecognised, cause);
    }
    SourceFileFacts facts;
    GetSourceFileFacts(facts, imagePath);
    // TIFF files begin with II or MM, naming their byte order. Other pairs, such as the BM of a
    // bitmap, go to the codecs.
    if (!(mark[0] == mark[1] && (mark[0] == 'I' || mark[0] == 'M')))
        return _codecPath(imagePath, writer, source, facts, fileBytes);

    auto bytes = std::make_unique<std::vector<uint8_t>>();
    if (!_readFile(imagePath, *bytes))
        return kNotRecognised;
    bool multiPage = false;
    if (!ReadTiffFacts(bytes->data(), bytes->size(), multiPage))
        return _fail(kDamaged, std::string(kDamagedText) + ": its first directory lies outside the file");
    // Runs for files of one page or many, before the bytes enter blocks, so a damaged file leaves
    // nothing behind there.
    std::string undecoded = TiffDecodeFailure(bytes->data(), bytes->size());
    if (!undecoded.empty())
        return _fail(kDamaged, std::string(kDamagedText) + ": " + undecoded);
    blocks.push_back(std::move(bytes));
    // The move has emptied bytes, so the data is reached through blocks from here on.
    const std::vector<uint8_t>& file = *blocks.back();
    if (multiPage) {
        // A file without a single page gives no package.
        if (SplitTiffPages(writer, source, facts, file) == 0)
            return _fail(kDamaged, std::string(kDamagedText) + ": no page could be copied");
        return kWritten;
    }
    WriteSheet(*this, writer, source, facts, file.data(), file.size(), u"image/tiff", -1);
    return kWritten;
}

int32_t CRaster2KVXImp::Convert(const KVXString& imagePath, const KVXString& packagePath, int32_t paperMode_)
{
    // Declared before the writer, so the source outlives it.
    KVXSource source;
    KVXPackageWriter writer(KVXCore::KVXFile(packagePath), KVXString(), nullptr);
    int32_t result = AddSheets(imagePath, writer, source, paperMode_);
    // Returning here skips the write call, so a failed image never reaches it.
    if (result != kWritten)
        return result;
    writer.write(KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), 0);
    return kWritten;
}
