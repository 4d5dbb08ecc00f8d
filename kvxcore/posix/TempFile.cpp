/*
 * Creates a uniquely named file in the temporary folder and hands out streams to write it and then
 * read it. Create() opens the file once and passes that handle through a FILE stream and a
 * descriptor to an output stream, which the object owns. getInputStream() flushes and closes the
 * output stream before it opens the file again by name, so all writing has to come first. The
 * destructor ends any writing still open and removes the file if that was asked for.
 */
#include "kvxcore/streams/TempFile.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/streams/StreamFileDescriptor.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

namespace KVXCore {

KVXString KVXTempFile::Folder()
{
    const char* folder = std::getenv("TMPDIR");
    std::string chosen = folder && *folder ? folder : "";
    // Trailing slashes go, but a lone one stays: "/var/tmp//" becomes "/var/tmp", while "/" is
    // kept as the root.
    while (chosen.size() > 1 && chosen.back() == '/')
        chosen.pop_back();
    if (chosen.empty())
        chosen = "/tmp";
    // Taken byte for byte: any folder the environment names is used as named.
    return KVXFileNameFromBytes(chosen);
}

KVXTempFile::KVXTempFile(const KVXFile& file, KVXFileOutputStream* stream, bool deleteOnDestruction)
    : _file(file), _outputStream(stream), _deleteOnDestruction(deleteOnDestruction)
{
}

KVXTempFile* KVXTempFile::Create(const KVXString& prefix, bool deleteOnDestruction)
{
    std::string prefixBytes = KVXFileNameToUTF8(prefix);
    // The prefix names a file inside the folder, never a way out of it.
    if (prefixBytes.find('/') != std::string::npos)
        KVX_THROW(KVXInvalidArgumentException, u"Invalid temporary file prefix", "KVXCore::KVXTempFile::Create");

    std::string path = KVXFileNameToUTF8(Folder());
    // Only the root folder still ends in a slash here, and it must not get a second one.
    if (path.back() != '/')
        path += '/';
    path += prefixBytes;
    // mkstemp overwrites these six characters in place, so from then on path holds the real name
    // of the file, which the later unlink calls rely on.
    path += "XXXXXX";
    // Created and opened in one step, readable and writable by the owner only.
    int fd = mkstemp(&path[0]);
    if (fd < 0)
        KVX_THROW(KVXIOException, u"Failed to open file", "KVXCore::KVXTempFile::Create");
    FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        ::close(fd);
        ::unlink(path.c_str());
        KVX_THROW(KVXIOException, u"Failed to open file", "KVXCore::KVXTempFile::Create");
    }
    // Until the descriptor has adopted the stream nothing else will close it, so each failure
    // before that has to close the stream and remove the file itself.
    auto abandon = [&]() {
        std::fclose(stream);
        ::unlink(path.c_str());
    };

    KVXFile file(KVXFileNameFromBytes(path));
    KVXStreamFileDescriptor* descriptor = new (std::nothrow) KVXStreamFileDescriptor(file, KVXString(u"wb"));
    if (!descriptor) {
        abandon();
        KVX_THROW(KVXMemoryException, u"Failed to allocate file descriptor", "KVXCore::KVXTempFile::Create");
    }
    KVXFileOutputStream* out = new (std::nothrow) KVXFileOutputStream();
    if (!out) {
        delete descriptor;
        abandon();
        KVX_THROW(KVXMemoryException, u"Failed to allocate new stream", "KVXCore::KVXTempFile::Create");
    }
    try {
        descriptor->adopt(stream);
    } catch (...) {
        // The descriptor holds the stream even when only its size could not be read.
        if (descriptor->isOpen())
            delete descriptor;
        else
            std::fclose(stream);
        ::unlink(path.c_str());
        delete out;
        throw;
    }
    // From here the output stream answers for the descriptor: deleting out is enough to release
    // both, as the next failure path does.
    out->attach(descriptor, true);

    KVXTempFile* temp = new (std::nothrow) KVXTempFile(descriptor->file(), out, deleteOnDestruction);
    if (!temp) {
        delete out;
        ::unlink(path.c_str());
        KVX_THROW(KVXMemoryException, u"Failed to allocate new temporary file object", "KVXCore::KVXTempFile::Create");
    }
    return temp;
}

KVXTempFile::~KVXTempFile()
{
    if (_outputStream) {
        try {
            _outputStream->flush();
        } catch (const KVXException&) {
            // Nothing can be reported from here; the file is abandoned anyway.
        }
        delete _outputStream;
        _outputStream = nullptr;
    }
    if (_deleteOnDestruction && !_file.name().isEmpty())
        ::unlink(KVXFileNameToUTF8(_file.name()).c_str());
}

// The object keeps ownership. The pointer is dead once getInputStream() has been called, and this
// method throws from then on.
KVXFileOutputStream* KVXTempFile::getOutputStream()
{
    if (!_outputStream)
        KVX_THROW(KVXIOException, u"No valid output stream is available", "KVXCore::KVXTempFile::getOutputStream");
    return _outputStream;
}

void KVXTempFile::_endWriting()
{
    if (!_outputStream)
        return;
    // If this throws, the member still holds the stream and the destructor will delete it.
    _outputStream->flush();
    // Closed here rather than by the destructor, so that a failed close is reported.
    KVXFileOutputStream* out = _outputStream;
    // Cleared before the close, so that a close that throws leaves no pointer to the deleted
    // stream behind.
    _outputStream = nullptr;
    try {
        if (KVXFileDescriptor* descriptor = out->descriptor())
            descriptor->close();
    } catch (...) {
        delete out;
        throw;
    }
    delete out;
}

// Every successful call opens the file anew and returns a separate stream that the caller must
// delete. Only the first call has writing to end; later ones find no output stream and go straight
// to opening.
KVXFileInputStream* KVXTempFile::getInputStream()
{
    _endWriting();
    KVXFileInputStream* in = new (std::nothrow) KVXFileInputStream();
    if (!in)
        KVX_THROW(KVXMemoryException, u"Failed to allocate input stream", "KVXCore::KVXTempFile::getInputStream");
    KVXStreamFileDescriptor* descriptor = new (std::nothrow) KVXStreamFileDescriptor(_file, KVXString(u"rb"));
    if (!descriptor) {
        delete in;
        KVX_THROW(KVXMemoryException, u"Failed to allocate new stream file descriptor",
                  "KVXCore::KVXTempFile::getInputStream");
    }
    try {
        descriptor->open();
        in->attach(descriptor, true);
    } catch (...) {
        delete descriptor;
        delete in;
        throw;
    }
    return in;
}

} // namespace KVXCore
