/*
 * Presents the zip writer as a file descriptor: opening creates the archive, zip and zipStored
 * each return a stream for one entry, and closing finishes the archive. At most one stream is
 * linked at a time, and it is detached before the next entry starts or the archive is freed.
 * Archive failures surface as exceptions, while size, read and seek always throw.
 */
#include "kvxcore/zip/ZipFileDescriptor.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/streams/StreamFileDescriptor.h"
#include "kvxcore/zip/Zip.h"

#include <memory>

namespace KVXCore {

KVXZipFileDescriptor::KVXZipFileDescriptor(const KVXFile& file, int32_t mode)
    : KVXFileDescriptor(file), _mode(mode), _zipArchive(nullptr), _stream(nullptr)
{
}

KVXZipFileDescriptor::~KVXZipFileDescriptor()
{
    // An exception leaving a destructor would terminate the program. The call runs this class's
    // close even for a derived object, whose own part is already destroyed.
    try {
        close();
    } catch (const KVXException&) {
        // Callers that need to know close explicitly.
    }
}

KVXFileDescriptor* KVXZipFileDescriptor::_createOutputDescriptor()
{
    return new KVXStreamFileDescriptor(_file, KVXString(u"wb"));
}

void KVXZipFileDescriptor::open()
{
    openIndexed(&_entryIndex);
}

void KVXZipFileDescriptor::openIndexed(tEntryIndex*)
{
    if (_mode == kUnzipMode)
        KVX_THROW(KVXNotImplementedException, u"Not supported", "KVXCore::KVXZipFileDescriptor::openIndexed");
    if (_zipArchive)
        KVX_THROW(KVXIOException, u"Zip archive already open for zipping",
                  "KVXCore::KVXZipFileDescriptor::openIndexed");
    // The archive owns the new descriptor from this call on, so a null result leaves nothing to
    // delete here, and the null member lets open be called again.
    _zipArchive = zipOpenDescriptorWithPrefix(_createOutputDescriptor(), nullptr, 0);
    if (!_zipArchive)
        KVX_THROW(KVXIOException, u"Failed to open zip archive for zipping",
                  "KVXCore::KVXZipFileDescriptor::openIndexed");
}

void KVXZipFileDescriptor::_detachStream()
{
    if (_stream) {
        _stream->_detach();
        _stream = nullptr;
    }
}

void KVXZipFileDescriptor::_forgetStream(KVXZippingOutputStream* stream)
{
    // A stream that has already been replaced must not clear the link to its successor.
    if (_stream == stream)
        _stream = nullptr;
}

void KVXZipFileDescriptor::close()
{
    // This makes a repeated close harmless, including the destructor's after an explicit one.
    if (!_zipArchive)
        return;
    _detachStream();
    tZipArchive* archive = _zipArchive;
    // Cleared before the archive is closed, since that call frees it even when it throws; a
    // pointer left here would make the destructor close freed memory.
    _zipArchive = nullptr;
    // The archive is freed whatever happens; the descriptor's exceptions pass through.
    int err = zipCloseArchive(archive, nullptr);
    if (err == kZipTooLarge)
        KVX_THROW(KVXIOException, u"Zip archive too large", "KVXCore::KVXZipFileDescriptor::close");
    if (err != kZipOK)
        KVX_THROW(KVXIOException, u"Failed to close zip archive", "KVXCore::KVXZipFileDescriptor::close");
}

uint64_t KVXZipFileDescriptor::size()
{
    KVX_THROW(KVXNotImplementedException, u"Not implemented yet", "KVXCore::KVXZipFileDescriptor::size");
}

size_t KVXZipFileDescriptor::read(void*, size_t)
{
    KVX_THROW(KVXIOException, u"No archive open for unzipping", "KVXCore::KVXZipFileDescriptor::read");
}

int64_t KVXZipFileDescriptor::seek(int, int64_t)
{
    KVX_THROW(KVXIOException, u"No archive open for unzipping", "KVXCore::KVXZipFileDescriptor::seek");
}

KVXZippingOutputStream* KVXZipFileDescriptor::zip(const KVXString& name, const KVXString& password, bool plain)
{
    return _newStream([&](KVXZippingOutputStream& stream) { stream.open(name, password, plain); });
}

KVXZippingOutputStream* KVXZipFileDescriptor::zipStored(const KVXString& name, const tZipStoredEntry& stored)
{
    return _newStream([&](KVXZippingOutputStream& stream) { stream.openStored(name, stored); });
}

KVXZippingOutputStream* KVXZipFileDescriptor::_newStream(const std::function<void(KVXZippingOutputStream&)>& open)
{
    if (!_zipArchive)
        KVX_THROW(KVXIOException, u"No archive open for zipping", "KVXCore::KVXZipFileDescriptor::zip");
    // Opening the new entry closes the previous one under its stream.
    _detachStream();
    // If opening throws, the unique_ptr deletes the stream and _stream stays null, with the
    // archive still open. The two objects are linked only once the entry has been opened, and
    // release then hands ownership to the caller, leaving _stream as a non-owning pointer.
    std::unique_ptr<KVXZippingOutputStream> stream(new KVXZippingOutputStream(_zipArchive, _mode));
    open(*stream);
    stream->_descriptor = this;
    _stream = stream.get();
    return stream.release();
}

} // namespace KVXCore
