/*
 * Copies a rectangle of the screen, writes it as an image file and has that file converted into a
 * package. captureRectToPackage drives the path: the screen goes into a bitmap, the bitmap into a
 * DIB section whose bytes can be read, and the section is encoded and moved over the reserved
 * image file, which the converter then reads. Encoding turns the section into top-down RGB rows
 * and feeds them to the codec of the wanted format, with a density from the user's settings or
 * else from the display. A failure at one stage keeps the later ones from running.
 */
#include "QuillsetEditor/capture/RasterKVXUtils.h"

#include "QuillsetEditor/RegistryKey.h"
#include "QuillsetEditor/capture/SnapshotSettings.h"
#include "QuillsetEditor/raster/Raster2KVX.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/png/PngFormatCodec.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"
#include "pixlore/codecs/tiff/TiffProperties.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/session/PIXLORESession.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileSystem.h"
#include "platform/win/WinError.h"

#include <cstring>
#include <memory>
#include <cstdio>
#include <stdlib.h>
#include <unistd.h>

using Platform::toUtf8;

namespace {

constexpr int kDensityId = 3;
constexpr int kCompressionId = 2;

// The buffer's rows as the codecs take them: four bytes a pixel, unpadded.
class PixelBufferRows : public Pixlore::RowIteratorInterface {
public:
    // Keeps a reference to the buffer, which must outlive this object. Rows lie rowBytes apart,
    // but the codec gets only 4 * width bytes of each: for three pixels, 12 of 16. next answers
    // whether the row it moved to exists, so for two rows it says true, then false.
    PixelBufferRows(const std::vector<uint8_t>& buffer, size_t rowBytes, int32_t width, int32_t height)
        : _buffer(buffer), _rowBytes(rowBytes), _width(width), _height(height), _row(0)
    {
    }
    int32_t getBytesPerRow() const override { return 4 * _width; }
    void getRow(Pixlore::DataBuffer& row) override
    {
        if (_row < _height)
            std::memcpy(row.data(), _buffer.data() + size_t(_row) * _rowBytes, size_t(4) * size_t(_width));
    }
    bool next() override { return ++_row < _height; }
    int32_t getRowCount() const override { return _height; }
    int32_t getWidth() const override { return _width; }
    void start() override { _row = 0; }
    void finish() override {}

private:
    const std::vector<uint8_t>& _buffer;
    size_t _rowBytes;
    int32_t _width;
    int32_t _height;
    int32_t _row;
};

// The caller owns the codec. The match is by exact case, and an unknown name gives null, which
// encodeBitmapToFile turns into E_FAIL before it touches a file.
std::unique_ptr<Pixlore::ImageFormatCodec> codecFor(const std::u16string& format)
{
    if (format == u"PNG")
        return std::make_unique<Pixlore::PngFormatCodec>();
    if (format == u"JPEG")
        return std::make_unique<Pixlore::JfifFormatCodec>();
    if (format == u"TIFF")
        return std::make_unique<Pixlore::TiffFormatCodec>(2);
    return nullptr;
}

// The image library's session for one encoding. A session the caller
// already had is used and kept; one made here is released again.
class EncodingSession {
public:
    EncodingSession() : _made(false)
    {
        if (Pixlore::PIXLORESession::getSession())
            return;
        // The session makes its "SST" paging file in the temporary folder.
        char16_t folder[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, folder);
        Pixlore::PIXLORESession* session =
            Pixlore::PIXLORESession::createSession(Pixlore::FileSpecifier(folder), 0, 0);
        session->setMemoryLimit(0);
        _made = true;
    }
    ~EncodingSession()
    {
        if (_made)
            Pixlore::PIXLORESession::releaseSession();
    }
    void registerCodec(Pixlore::ImageFormatCodec* codec)
    {
        // A codec that lives only for this call never enters a session that
        // outlives it.
        if (_made)
            Pixlore::PIXLORESession::getSession()->registerCodec(codec);
    }

private:
    bool _made;
};

// Sets the density the frame writes; an HRESULT.
HRESULT setDensity(RasterKVXUtils& utils, Pixlore::WriteImageFileFrameInterface& frame, HDC display)
{
    // The property is owned here and handed back to the frame with setProperty once it is filled
    // in. A frame without a density property is left alone and counts as success.
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> property(frame.getProperty(kDensityId));
    auto* density = dynamic_cast<Pixlore::FormatCodecDensity*>(property.get());
    if (!density)
        return S_OK;
    DWORD x = 0, y = 0;
    int unit = 0;
    LONG status = utils.getConfiguredDensity(&x, &y, &unit);
    // Settings that are present but malformed, such as a wrong value type or an unknown unit name,
    // stop the encoding. Other errors, such as a missing value, fall through to the display's
    // density below.
    if (status == ERROR_INVALID_DATA)
        return E_FAIL;
    // A failed query may have filled in some of the values, so all three are reset together; the
    // block below takes three zeros as its cue to ask the display.
    if (status != ERROR_SUCCESS || y < 2 || unit < 0 || unit > 2)
        x = y = 0, unit = 0;
    if (x == 0 && y == 0 && unit == 0) {
        int displayX = 0, displayY = 0;
        HRESULT result = utils.getDisplayDensity(&displayX, display, &displayY);
        if (FAILED(result))
            return result;
        x = DWORD(displayX);
        y = DWORD(displayY);
        unit = Pixlore::FormatCodecDensity::kPerInch;
    }
    if (unit != Pixlore::FormatCodecDensity::kPerCentimetre && unit != Pixlore::FormatCodecDensity::kPerInch)
        return E_FAIL;
    if (!density->setResolution(double(x), double(y)) || !density->setUnit(unit) || !frame.setProperty(density))
        return E_FAIL;
    return S_OK;
}

HRESULT setCompression(Pixlore::WriteImageFileFrameInterface& frame)
{
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> property(frame.getProperty(kCompressionId));
    auto* compression = dynamic_cast<Pixlore::TiffCompression*>(property.get());
    if (!compression)
        return S_OK;
    if (!compression->selectCompressionType(Pixlore::TiffCompressionType::kLzw) || !frame.setProperty(compression))
        return E_FAIL;
    return S_OK;
}

} // namespace

RasterKVXUtils::~RasterKVXUtils() = default;

HBITMAP RasterKVXUtils::captureScreenRect(HDC memory, LONG width, LONG height, HDC source, LONG x, LONG y)
{
    if (!memory || !source)
        return nullptr;
    // Made compatible with the source, because a fresh memory context holds a one-bit bitmap and
    // would yield a monochrome copy.
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    if (!bitmap)
        return nullptr;
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BOOL copied = previous && BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // GetDIBits must not read a bitmap that is still selected into a context, so the former one is
    // put back, even when the copy failed.
    if (previous)
        SelectObject(memory, previous);
    if (!copied) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

HBITMAP RasterKVXUtils::createDIBSection(HBITMAP bitmap, HPALETTE palette, DWORD compression)
{
    // BI_BITFIELDS would need three colour masks after the header, and BITMAPINFO has room for
    // only one entry there.
    if (!bitmap || compression == BI_BITFIELDS)
        return nullptr;
    BITMAP record{};
    if (!GetObjectW(bitmap, sizeof record, &record))
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = record.bmWidth;
    // A positive height makes the section bottom-up: its first row in memory is the lowest of the
    // picture, which toPixelBuffer relies on.
    info.bmiHeader.biHeight = record.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(record.bmPlanes * record.bmBitsPixel);
    info.bmiHeader.biCompression = compression;
    HDC screen = GetDC(nullptr);
    HPALETTE previous = SelectPalette(screen, palette ? palette : GetStockPalette(), FALSE);
    RealizePalette(screen);
    HBITMAP section = nullptr;
    void* bits = nullptr;
    // Without a bits pointer this call only completes the header for CreateDIBSection; the second
    // call copies the pixels into the section's memory.
    if (GetDIBits(screen, bitmap, 0, UINT(record.bmHeight), nullptr, &info, DIB_RGB_COLORS)) {
        section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (section && !GetDIBits(screen, bitmap, 0, UINT(record.bmHeight), bits, &info, DIB_RGB_COLORS)) {
            DeleteObject(section);
            section = nullptr;
        }
    }
    SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    return section;
}

bool RasterKVXUtils::toPixelBuffer(const BITMAP& bitmap, std::vector<uint8_t>& buffer, size_t& rowBytes)
{
    int bits = bitmap.bmBitsPixel;
    if (bits < 16 || !bitmap.bmBits || bitmap.bmWidth <= 0 || bitmap.bmHeight <= 0)
        return false;
    size_t width = size_t(bitmap.bmWidth), height = size_t(bitmap.bmHeight);
    size_t step = size_t(bits / 8);
    size_t stride = size_t(bitmap.bmWidthBytes);
    if (stride < width * step)
        return false;
    // Rounds a row up to an even number of pixels at four bytes each: width 3 gives (3 + 1) / 2 *
    // 8 = 16 bytes, and width 4 gives 16 too. The fill of 255 stays in the padding and in the
    // fourth byte of each pixel, which the loop does not write.
    rowBytes = (width + 1) / 2 * 8;
    buffer.assign(rowBytes * height, 255);
    const auto* source = static_cast<const uint8_t*>(bitmap.bmBits);
    for (size_t row = 0; row < height; ++row) {
        // Source rows run bottom-up; the buffer's top row comes first.
        const uint8_t* in = source + (height - 1 - row) * stride;
        uint8_t* out = buffer.data() + row * rowBytes;
        for (size_t col = 0; col < width; ++col, in += step, out += 4) {
            if (bits == 16) {
                // Five bits a colour, red on top: 0x7C00 gives (0x7C00 >> 7) & 0xF8 = 0xF8 for red
                // and 0 for the others. For blue, in[0] * 8 lifts the low five bits and the cast
                // drops the rest, so 31 becomes 248.
                unsigned value = unsigned(in[0]) | unsigned(in[1]) << 8;
                out[0] = uint8_t((value >> 7) & 0xF8);
                out[1] = uint8_t((value >> 2) & 0xF8);
                out[2] = uint8_t(in[0] * 8);
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    return true;
}

HRESULT RasterKVXUtils::encodeBitmapToFile(HBITMAP section, const std::u16string& format, const std::u16string& path,
                                           HDC display)
{
    if (!section || path.empty())
        return E_POINTER;
    BITMAP record{};
    if (!GetObjectW(section, sizeof record, &record) || !record.bmBits || record.bmBitsPixel < 16)
        return E_FAIL;
    // These sections store blue first, so the outer bytes are swapped to give the RGB order that
    // toPixelBuffer copies as it is. The swap happens in the caller's section, and encoding the
    // same section again would undo it. 16-bit pixels are left alone, since toPixelBuffer takes
    // them apart itself.
    if (record.bmBitsPixel > 16) {
        auto* bits = static_cast<uint8_t*>(record.bmBits);
        size_t step = size_t(record.bmBitsPixel / 8);
        for (LONG row = 0; row < record.bmHeight; ++row) {
            uint8_t* pixel = bits + size_t(row) * size_t(record.bmWidthBytes);
            for (LONG col = 0; col < record.bmWidth; ++col, pixel += step)
                std::swap(pixel[0], pixel[2]);
        }
    }
    std::vector<uint8_t> buffer;
    size_t rowBytes = 0;
    if (!toPixelBuffer(record, buffer, rowBytes))
        return E_FAIL;
    std::unique_ptr<Pixlore::ImageFormatCodec> codec = codecFor(format);
    if (!codec)
        return E_FAIL;

    HRESULT result = E_FAIL;
    bool created = false;
    std::string target = toUtf8(path);
    try {
        // Declared after the codec and before the file and the frame, so it ends after the writers
        // and before the codec registered with it.
        EncodingSession session;
        session.registerCodec(codec.get());
        std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec->createWriteFile());
        if (!file || !file->setFileSpecifier(Pixlore::FileSpecifier(path.c_str())))
            return E_FAIL;
        // From here on a failure removes the target; until now the writer had not accepted the
        // name.
        created = true;
        std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
        if (frame) {
            frame->setColorModelKind(1);
            frame->setSize(record.bmHeight, record.bmWidth);
            frame->setBitsPerPixel(32);
            frame->setBitsUsedPerPixel(24);
            result = setDensity(*this, *frame, display);
            if (SUCCEEDED(result))
                result = setCompression(*frame);
            if (SUCCEEDED(result)) {
                result = E_FAIL;
                PixelBufferRows rows(buffer, rowBytes, record.bmWidth, record.bmHeight);
                // The PNG and JPEG writers raise on failure; the TIFF writer
                // answers 0 for a failed write, which is no image either.
                if (frame->isReady()) {
                    int32_t status = file->writeFrame(frame.get(), &rows);
                    result = format != u"TIFF" || status == 1 ? S_OK : E_FAIL;
                }
            }
            frame.reset();
        }
        file.reset();
    } catch (Pixlore::PIXLOREException* error) {
        // A failed write is a failure, and what it left is no image.
        delete error;
        result = E_FAIL;
    } catch (...) {
        result = E_FAIL;
    }
    if (FAILED(result) && created)
        unlink(target.c_str());
    return result;
}

HRESULT RasterKVXUtils::captureRectToPackage(const std::u16string& sheetName, const std::u16string& format,
                                             const RECT& rect, const std::u16string& packagePath,
                                             const std::u16string& imagePath)
{
    if (imagePath.empty() || sheetName.empty() || packagePath.empty())
        return E_INVALIDARG;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP copy = captureScreenRect(memory, rect.right - rect.left, rect.bottom - rect.top, screen, rect.left,
                                     rect.top);
    HBITMAP section = copy ? createDIBSection(copy, nullptr, BI_RGB) : nullptr;
    HRESULT result = section ? encodeBitmapOverReservation(section, format, imagePath, screen) : E_FAIL;
    if (section)
        DeleteObject(section);
    if (copy)
        DeleteObject(copy);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (FAILED(result))
        return result;
    // A failed conversion is a failure, never a success without a package.
    try {
        CRaster2KVXImp converter;
        int32_t converted = converter.Convert(KVXCore::KVXString(imagePath.c_str()),
                                              KVXCore::KVXString(packagePath.c_str()),
                                              CRaster2KVXImp::LocalePaperMode());
        return converted == CRaster2KVXImp::kWritten ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// Encodes into a fresh folder beside the reserved file and renames the result over it, so the
// reservation keeps its content until a whole image is there. The neighbouring folder keeps the
// rename within one file system, where it replaces the file in one step. For "/tmp/a.tif" the
// image is first "image.tif" in a folder "/tmp/.capture-" with six generated characters.
HRESULT RasterKVXUtils::encodeBitmapOverReservation(HBITMAP section, const std::u16string& format,
                                                    const std::u16string& path, HDC display)
{
    std::string reserved = toUtf8(path);
    std::string folder = reserved.substr(0, reserved.rfind('/') + 1) + ".capture-XXXXXX";
    if (!mkdtemp(&folder[0]))
        return E_FAIL;
    size_t slash = reserved.rfind('/'), dot = reserved.rfind('.');
    bool named = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string extension = named ? reserved.substr(dot) : "";
    std::string staged = folder + "/image" + extension;
    HRESULT result = encodeBitmapToFile(section, format, Platform::toUtf16(staged), display);
    if (SUCCEEDED(result) && rename(staged.c_str(), reserved.c_str()) != 0)
        result = E_FAIL;
    // After a successful rename this finds nothing; after a failed one it empties the folder,
    // which rmdir needs.
    unlink(staged.c_str());
    rmdir(folder.c_str());
    return result;
}

// Asks in turn for the context's own density, that of the current display mode, one worked out
// from pixels and millimetres, and at last 72, moving on while either value is below 2.
HRESULT RasterKVXUtils::getDisplayDensity(int* x, HDC display, int* y)
{
    if (!x || !y)
        return E_POINTER;
    *x = GetDeviceCaps(display, LOGPIXELSX);
    *y = GetDeviceCaps(display, LOGPIXELSY);
    if (*x < 2 || *y < 2) {
        DEVMODEW settings{};
        settings.dmSize = 220;
        if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &settings))
            *x = *y = settings.dmLogPixels;
    }
    if (*x < 2 || *y < 2) {
        int widthMm = GetDeviceCaps(display, HORZSIZE), heightMm = GetDeviceCaps(display, VERTSIZE);
        if (widthMm > 0)
            *x = int(double(GetDeviceCaps(display, HORZRES) / widthMm) * 25.4);
        if (heightMm > 0)
            *y = int(double(GetDeviceCaps(display, VERTRES) / heightMm) * 25.4);
    }
    if (*x < 2 || *y < 2)
        *x = *y = 72;
    return S_OK;
}

// The outputs count only on ERROR_SUCCESS, since x may already be filled in when a later query
// fails. Each query runs only if those before it succeeded, and the first error is returned.
LONG RasterKVXUtils::getConfiguredDensity(DWORD* x, DWORD* y, int* unit)
{
    *x = *y = 0;
    *unit = 0;
    RegistryKey preferences, tool;
    LONG status = openPreferencesKey(preferences, u"Folivant");
    if (status == ERROR_SUCCESS)
        status = tool.Open(preferences, u"SnapshotTool", KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE);
    if (status == ERROR_SUCCESS)
        status = tool.QueryDWORDValue(u"PixelDensityX", *x);
    if (status == ERROR_SUCCESS)
        status = tool.QueryDWORDValue(u"PixelDensityY", *y);
    char16_t name[1024] = {};
    ULONG length = 1024;
    if (status == ERROR_SUCCESS)
        status = tool.QueryStringValue(u"PixelDensityUnits", name, &length);
    if (status != ERROR_SUCCESS)
        return status;
    int code = SnapshotSettings::densityUnitFromName(name);
    if (code < 0)
        return ERROR_INVALID_DATA;
    *unit = code;
    return ERROR_SUCCESS;
}
