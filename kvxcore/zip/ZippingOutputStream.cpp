/*
 * Writes one entry of a zip archive: an open call starts it, write passes bytes on, and close
 * finishes it. The _open flag links the calls. _opened sets it once the archive has answered
 * kZipOK, write raises without it, and close and the destructor leave the archive alone without
 * it. The archive and the descriptor are borrowed pointers, and _detach drops both, after which
 * the stream can no longer reach either.
 */
#include "kvxcore/zip/ZippingOutputStream.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/zip/ZipFileDescriptor.h"
#include "kvxcore/zip/Zip.h"

#include <zlib.h>

namespace KVXCore {

KVXZippingOutputStream::KVXZippingOutputStream(tZipArchive* archive, int32_t level)
    : _archive(archive), _level(level), _open(false), _descriptor(nullptr)
{
}

KVXZippingOutputStream::~KVXZippingOutputStream()
{
    // A destructor is noexcept by default, so a KVXException leaving it would end the process.
    if (_open && _archive) {
        try {
            zipCloseEntry(_archive);
        } catch (const KVXException&) {
            // Nothing can be reported from here; the archive remembers the failure.
        }
    }
    if (_descriptor)
        _descriptor->_forgetStream(this);
}

void KVXZippingOutputStream::_detach()
{
    _archive = nullptr;
    _open = false;
    _descriptor = nullptr;
}

void KVXZippingOutputStream::flush()
{
}

void KVXZippingOutputStream::open(const KVXString& name, const KVXString& password, bool plain)
{
    // Cleared before anything can raise: after a failed open, write raises and close returns at
    // once.
    _open = false;
    if (!_archive)
        KVX_THROW(KVXIOException, u"No archive open for zipping", "KVXCore::KVXZippingOutputStream::open");
    if (!plain)
        KVX_THROW(KVXNotImplementedException, u"Not supported", "KVXCore::KVXZippingOutputStream::open");
    _opened(zipOpenEntry(_archive, name, nullptr, nullptr, 0, nullptr, 0, KVXString(), Z_DEFLATED, _level,
                         password));
}

void KVXZippingOutputStream::openStored(const KVXString& name, const tZipStoredEntry& stored)
{
    _open = false;
    if (!_archive)
        KVX_THROW(KVXIOException, u"No archive open for zipping", "KVXCore::KVXZippingOutputStream::open");
    _opened(zipOpenStoredEntry(_archive, name, stored, _level));
}

void KVXZippingOutputStream::_opened(int err)
{
    // The two codes with a message of their own come first, since the general test below would
    // catch them too.
    if (err == kZipTooManyEntries)
        KVX_THROW(KVXIOException, u"Too many files in zip archive", "KVXCore::KVXZippingOutputStream::open");
    if (err == kZipTooLarge)
        KVX_THROW(KVXIOException, u"Zip archive too large", "KVXCore::KVXZippingOutputStream::open");
    if (err != kZipOK)
        KVX_THROW(KVXIOException, u"Failed to open new file in archive", "KVXCore::KVXZippingOutputStream::open");
    _open = true;
}

size_t KVXZippingOutputStream::write(const void* buffer, size_t count)
{
    if (!_open)
        KVX_THROW(KVXIOException, u"No file open for zipping", "KVXCore::KVXZippingOutputStream::write");
    int err = zipWriteEntry(_archive, buffer, count);
    if (err == kZipTooLarge)
        KVX_THROW(KVXIOException, u"Zip archive too large", "KVXCore::KVXZippingOutputStream::write");
    if (err != kZipOK)
        KVX_THROW(KVXIOException, u"Failed to deflate bytes", "KVXCore::KVXZippingOutputStream::write");
    return count;
}

void KVXZippingOutputStream::close()
{
    if (!_open)
        return;
    // Cleared before the entry is finished, so that after a failure neither a second close nor the
    // destructor finishes it again.
    _open = false;
    int err = zipCloseEntry(_archive);
    if (err != kZipOK)
        KVX_THROW(KVXIOException, u"Failed to close file in archive", "KVXCore::KVXZippingOutputStream::close");
}

} // namespace KVXCore
