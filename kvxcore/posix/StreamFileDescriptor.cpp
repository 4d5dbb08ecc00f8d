/*
 * Wraps a C stdio stream and turns failed calls into exceptions. The stream comes from open(),
 * which uses the stored name and mode, or from adopt(), which takes over one that is already open;
 * both record the file's size at that moment. Reading, writing, seeking and flushing throw when no
 * stream is open. close() reports a failure, while the destructor closes without reporting.
 */
#include "kvxcore/streams/StreamFileDescriptor.h"

#include "kvxcore/base/Exception.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace KVXCore {

namespace {

// The system's reason goes after the text: a full disk and a size limit read alike otherwise.
KVXString withReason(const char16_t* text, int error)
{
    KVXString message(text);
    // Zero means the system gave no reason, so the text stands alone.
    if (error != 0) {
        message.append(u": ");
        message.append(std::strerror(error));
    }
    return message;
}

} // namespace

KVXStreamFileDescriptor::KVXStreamFileDescriptor(const KVXFile& file, const KVXString& mode)
    : KVXFileDescriptor(file), _stream(nullptr), _size(0), _mode(mode)
{
}

KVXStreamFileDescriptor::~KVXStreamFileDescriptor()
{
    if (_stream)
        std::fclose(_stream);
}

void KVXStreamFileDescriptor::_requireOpen(const char* function) const
{
    if (!_stream)
        KVX_THROW(KVXIOException, u"No file currently open", function);
}

void KVXStreamFileDescriptor::open()
{
    if (_stream)
        KVX_THROW(KVXIOException, u"File already open", "KVXCore::KVXStreamFileDescriptor::open");
    _size = 0;
    std::string name = KVXFileNameToUTF8(_file.name());
    std::string mode = _mode.toUTF8<std::string>();
    // Cleared because an empty name never reaches fopen, and the message would otherwise carry the
    // reason of some earlier failure.
    errno = 0;
    _stream = name.empty() ? nullptr : std::fopen(name.c_str(), mode.c_str());
    if (!_stream)
        KVX_THROW(KVXIOException, withReason(u"Failed to open file", errno), "KVXCore::KVXStreamFileDescriptor::open");
    _recordSize("KVXCore::KVXStreamFileDescriptor::open");
}

// When it throws for a null stream or because a file is already open, nothing has been taken and
// the caller still owns its stream. When only reading the size fails, the stream already belongs
// to this object.
void KVXStreamFileDescriptor::adopt(FILE* stream)
{
    if (_stream)
        KVX_THROW(KVXIOException, u"File already open", "KVXCore::KVXStreamFileDescriptor::adopt");
    if (!stream)
        KVX_THROW(KVXIOException, u"Failed to open file", "KVXCore::KVXStreamFileDescriptor::adopt");
    _size = 0;
    _stream = stream;
    _recordSize("KVXCore::KVXStreamFileDescriptor::adopt");
}

void KVXStreamFileDescriptor::_recordSize(const char* function)
{
    struct stat status;
    if (fstat(fileno(_stream), &status) != 0)
        KVX_THROW(KVXIOException, u"Failed to stat file", function);
    _size = uint64_t(status.st_size);
}

void KVXStreamFileDescriptor::close()
{
    if (_stream) {
        FILE* stream = _stream;
        // Cleared before fclose, since the stream is gone even when fclose fails and the
        // destructor must not close it a second time.
        _stream = nullptr;
        _size = 0;
        // A failed close can lose buffered bytes: never let that pass as written.
        if (std::fclose(stream) != 0)
            KVX_THROW(KVXIOException, withReason(u"File write error", errno), "KVXCore::KVXStreamFileDescriptor::close");
    }
}

// Gives the size recorded on opening; bytes written since then are not counted.
uint64_t KVXStreamFileDescriptor::size()
{
    _requireOpen("KVXCore::KVXStreamFileDescriptor::size");
    return _size;
}

size_t KVXStreamFileDescriptor::read(void* buffer, size_t count)
{
    _requireOpen("KVXCore::KVXStreamFileDescriptor::read");
    size_t n = std::fread(buffer, 1, count, _stream);
    // A short count alone is no error: at the end of the file the bytes that were read, possibly
    // 0, are returned.
    if (n < count && std::ferror(_stream)) {
        // Saved first, because the calls that follow may change errno before the message is built.
        const int error = errno;
        // The indicator is sticky: a later short read at the end must not be reported again.
        std::clearerr(_stream);
        KVX_THROW(KVXIOException, withReason(u"File read error", error), "KVXCore::KVXStreamFileDescriptor::read");
    }
    return n;
}

int64_t KVXStreamFileDescriptor::seek(int origin, int64_t offset)
{
    _requireOpen("KVXCore::KVXStreamFileDescriptor::seek");
    // The caller gets the position before the move, not the new one: going from 10 to 50 returns
    // 10.
    int64_t before = int64_t(ftello(_stream));
    int whence;
    switch (origin) {
    case kKVXSeekSet: whence = SEEK_SET; break;
    case kKVXSeekCurrent: whence = SEEK_CUR; break;
    case kKVXSeekEnd: whence = SEEK_END; break;
    default: whence = -1; break;
    }
    if (before < 0 || whence < 0 || fseeko(_stream, off_t(offset), whence) != 0)
        KVX_THROW(KVXIOException, u"Failed to seek", "KVXCore::KVXStreamFileDescriptor::seek");
    return before;
}

size_t KVXStreamFileDescriptor::write(const void* buffer, size_t count)
{
    _requireOpen("KVXCore::KVXStreamFileDescriptor::write");
    size_t n = std::fwrite(buffer, 1, count, _stream);
    if (n < count && std::ferror(_stream)) {
        const int error = errno;
        std::clearerr(_stream);
        KVX_THROW(KVXIOException, withReason(u"File write error", error), "KVXCore::KVXStreamFileDescriptor::write");
    }
    return n;
}

void KVXStreamFileDescriptor::flush()
{
    _requireOpen("KVXCore::KVXStreamFileDescriptor::flush");
    if (std::fflush(_stream) != 0)
        KVX_THROW(KVXIOException, withReason(u"File flush error", errno), "KVXCore::KVXStreamFileDescriptor::flush");
}

} // namespace KVXCore
