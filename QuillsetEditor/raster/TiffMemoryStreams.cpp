/*
 * Lets libtiff read a TIFF held in memory through callbacks, and opens handles whose messages stay
 * out of the log. The callbacks get the caller's stream struct as their handle, so it must outlive
 * the TIFF, as must the error record when one is given. Reads and seeks share the stream's
 * position, and closing frees none of the bytes.
 */
#include "QuillsetEditor/raster/TiffMemoryStreams.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

tmsize_t readIn(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* in = static_cast<TIFFBufferInputStream*>(handle);
    if (size <= 0 || in->position >= in->size)
        return 0;
    uint64_t n = std::min<uint64_t>(uint64_t(size), in->size - in->position);
    std::memcpy(buffer, in->data + in->position, size_t(n));
    in->position += n;
    return tmsize_t(n);
}

tmsize_t writeNone(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seekIn(thandle_t handle, toff_t offset, int whence)
{
    auto* in = static_cast<TIFFBufferInputStream*>(handle);
    return tiffSeekTo(in->position, in->size, offset, whence);
}

toff_t sizeIn(thandle_t handle)
{
    return static_cast<TIFFBufferInputStream*>(handle)->size;
}

int closeNothing(thandle_t)
{
    return 0;
}

int mapNone(thandle_t, void** base, toff_t* size)
{
    *base = nullptr;
    *size = 0;
    return 0;
}

void unmapNone(thandle_t, void*, toff_t) {}

int quietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

int keepFirstError(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    auto* errors = static_cast<TiffErrorText*>(user);
    // Later errors often just follow from the first, so they are dropped. Returning 1 keeps
    // libtiff from passing the message on to its global handler.
    if (errors == nullptr || !errors->first.empty())
        return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    errors->first = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : std::string(text);
    return 1;
}

} // namespace

// A seek past the end is allowed, and a failed one leaves the position alone. Negative offsets
// arrive as large unsigned values, hence the signed delta; its size is taken as -(delta + 1) + 1
// because the lowest int64_t has no positive twin. From position 100, an offset of -30 gives 29 +
// 1 = 30 and a target of 70.
toff_t tiffSeekTo(uint64_t& position, uint64_t end, toff_t offset, int whence)
{
    const uint64_t kLimit = uint64_t(1) << 62;
    int64_t delta = int64_t(offset);
    uint64_t target = 0;
    if (whence == SEEK_SET) {
        target = delta < 0 ? 0 : uint64_t(delta);
    } else {
        uint64_t base = whence == SEEK_CUR ? position : end;
        if (delta < 0 ? uint64_t(-(delta + 1)) + 1 > base : uint64_t(delta) > kLimit - std::min(base, kLimit))
            return toff_t(-1);
        target = delta < 0 ? base - (uint64_t(-(delta + 1)) + 1) : base + uint64_t(delta);
    }
    if (target > kLimit)
        return toff_t(-1);
    position = target;
    return position;
}

TIFF* openQuietTiff(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,
                    TIFFReadWriteProc write, TIFFSeekProc seek, TIFFSizeProc size, TiffErrorText* errors)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    if (errors != nullptr)
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, errors);
    else
        TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    TIFF* tiff = TIFFClientOpenExt(name, mode, handle, read, write, seek, closeNothing, size, mapNone, unmapNone,
                                   options);
    // The open handle has its own copy of the handlers, so the options can go at once, even when
    // the open failed.
    TIFFOpenOptionsFree(options);
    return tiff;
}

TIFF* openTiffReading(TIFFBufferInputStream& input, TiffErrorText* errors)
{
    return openQuietTiff("TiffRead", "rm", &input, readIn, writeNone, seekIn, sizeIn, errors);
}
