// Feeds outside bytes to the host's package reader (header, archive,
// password, manifest, every entry) and, as a document, to the manifest reader.
#include "host/PackageReader.h"

#include "kvx/package/sections/Manifest.h"
#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include "fuzz/FuzzScratch.h"

#include <cstdlib>
#include <string>

namespace {


// Takes over the stream it is given and reads it to the end; a null stream is accepted and means
// there is nothing to read.
void drain(KVXCore::KVXInputStream* stream)
{
    KVXCore::KVXPointer<KVXCore::KVXInputStream> guard(stream);
    if (!stream)
        return;
    char buffer[4096];
    // The count is exact: a stream that reports bytes must deliver them.
    while (stream->available() > 0)
        if (stream->read(buffer, sizeof buffer) == 0)
            std::abort();
}

void asPackage(const uint8_t* data, size_t size)
{
    if (!kvxFuzzWriteScratch(data, size))
        return;
    // The outer try ends the run when the file cannot be opened as a package. The steps inside
    // have a try of their own, so a wrong password or a broken manifest does not keep the entries
    // from being read.
    try {
        auto reader = KVXHost::HostPackageReader::Open(kvxFuzzScratchPath().c_str());
        reader->setPassword(u"fuzz");
        try {
            reader->checkPassword();
        } catch (const KVXCore::KVXException&) {
        }
        try {
            KVXToolkit::KVXManifest manifest(KVXCore::KVXString(), reader.get());
            reader->readManifest(manifest);
        } catch (const KVXCore::KVXException&) {
        }
        for (const KVXCore::KVXString& name : reader->entryNames()) {
            // Guarded entry by entry, so one that raises does not hide those after it.
            try {
                drain(reader->extract(name, false));
            } catch (const KVXCore::KVXException&) {
            }
        }
    } catch (const KVXCore::KVXException&) {
    }
}

void asManifest(const uint8_t* data, size_t size)
{
    KVXCore::KVXBufferInputStream in(data, size);
    // The braces matter: with round brackets this line would declare a function and not a
    // manifest. No package reader is given, as there is no package behind the document.
    KVXToolkit::KVXManifest manifest{KVXCore::KVXString()};
    try {
        KVXToolkit::KVXXMLParseDocument(in, manifest);
    } catch (const KVXCore::KVXException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size is tested first, so an empty input never has its first byte read and goes in as an
    // empty package. A document that starts with a blank or a byte order mark is also taken as a
    // package.
    if (size > 0 && data[0] == '<')
        asManifest(data, size);
    else
        asPackage(data, size);
    return 0;
}
