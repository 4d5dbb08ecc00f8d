/*
 * Connects libtiff to two kinds of source: a regular file opened by descriptor, and a seekable
 * stream reached through a set of callbacks. The stream pointer travels as libtiff's client data,
 * and the callbacks cast it back to do their reads, seeks and size queries. Both opens register
 * the GeoTIFF tags first, and both give a handle that closeTiff ends, along with the descriptor or
 * stream beneath it.
 */
#include "pixlore/codecs/tiff/TiffFileAccess.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/tiff/GeoTIFFUtils.h"

#include <geotiff/xtiffio.h>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pixlore {

namespace {

SeekableDataStreamInterface* streamOf(thandle_t handle)
{
    return static_cast<SeekableDataStreamInterface*>(handle);
}

tmsize_t streamRead(thandle_t handle, void* buffer, tmsize_t size)
{
    if (size <= 0)
        return 0;
    // A request above the stream's 32-bit limit is cut short, so the caller gets fewer bytes than
    // it asked for.
    int32_t count = size > INT32_MAX ? INT32_MAX : int32_t(size);
    int32_t delivered = 0;
    streamOf(handle)->read(count, buffer, delivered);
    return delivered > 0 ? delivered : 0;
}

tmsize_t streamWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    if (size < 0 || size > INT32_MAX)
        return -1;
    return streamOf(handle)->write(int32_t(size), buffer) ? size : -1;
}

toff_t streamSeek(thandle_t handle, toff_t offset, int whence)
{
    // The stream's origins put the end before the current position.
    int32_t origin = whence == SEEK_SET ? SeekableDataStreamInterface::kFromStart
                     : whence == SEEK_CUR ? SeekableDataStreamInterface::kFromCurrent
                     : whence == SEEK_END ? SeekableDataStreamInterface::kFromEnd
                                          : whence;
    // libtiff passes a backward step as a wrapped unsigned value, and the cast restores the sign:
    // a step of -10 arrives as 2^64 - 10.
    int64_t signedOffset = int64_t(offset);
    if (signedOffset > INT32_MAX || signedOffset < INT32_MIN)
        return toff_t(-1);
    int32_t position = streamOf(handle)->seek(int32_t(signedOffset), origin);
    return position < 0 ? toff_t(-1) : toff_t(position);
}

int streamClose(thandle_t handle)
{
    streamOf(handle)->close();
    return 0;
}

toff_t streamSize(thandle_t handle)
{
    SeekableDataStreamInterface* stream = streamOf(handle);
    // Measuring moves the stream to its end, so the old position is saved and put back; otherwise
    // the next read would start at the end.
    int32_t here = stream->seek(0, SeekableDataStreamInterface::kFromCurrent);
    int32_t size = stream->seek(0, SeekableDataStreamInterface::kFromEnd);
    stream->seek(here, SeekableDataStreamInterface::kFromStart);
    return size < 0 ? 0 : toff_t(size);
}

// Nothing is mapped, but libtiff keeps the size it is told.
int streamMap(thandle_t handle, void** base, toff_t* size)
{
    *base = nullptr;
    *size = streamSize(handle);
    // Zero means no mapping, so libtiff falls back on streamRead.
    return 0;
}

void streamUnmap(thandle_t, void*, toff_t) {}

} // namespace

TIFF* openTiffFile(const FileSpecifier& file)
{
    std::string path;
    if (!codecFilePath(file, path))
        return nullptr;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat status;
    // The check is made on the open descriptor, so it concerns the very file that will be read.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    // Non-blocking mode was needed just for the open; later reads expect ordinary blocking.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    registerGeoTiffTags();
    TIFF* tiff = XTIFFFdOpen(descriptor, path.c_str(), "r");
    // A failed open leaves the descriptor to its owner.
    if (!tiff)
        ::close(descriptor);
    return tiff;
}

TIFF* openTiffOnStream(DataStreamInterface* stream, const char* name, const char* mode)
{
    auto* seekable = dynamic_cast<SeekableDataStreamInterface*>(stream);
    if (!seekable)
        return nullptr;
    seekable->open(mode[0] == 'w' ? DataStreamInterface::kWrite : DataStreamInterface::kRead);
    // libtiff reads the header from wherever the stream stands.
    seekable->seek(0, SeekableDataStreamInterface::kFromStart);
    registerGeoTiffTags();
    return XTIFFClientOpen(name, mode, seekable, streamRead, streamWrite, streamSeek, streamClose, streamSize,
                           streamMap, streamUnmap);
}

void closeTiff(TIFF* tiff)
{
    if (tiff)
        XTIFFClose(tiff);
}

uint64_t tiffSourceSize(TIFF* tiff)
{
    TIFFSizeProc size = TIFFGetSizeProc(tiff);
    return size ? uint64_t(size(TIFFClientdata(tiff))) : 0;
}

} // namespace Pixlore
