/*
 * Writes the section that records a document's history and holds the manifest that goes with it.
 * HistorySection wraps the base class's output in an element of its own, for the descriptor only.
 * HistoryManifestResource copies its source into a temporary file at construction and opens
 * streams over that copy. takeCopy moves the file into a TempFileStream, which keeps it alive for
 * as long as the stream exists.
 */
#include "QuillsetEditor/editor/HistorySection.h"

#include "QuillsetEditor/StreamCopy.h"
#include "kvx/package/xml/XML.h"
#include "kvx/package/writer/XMLSerializer.h"
#include "kvxcore/base/Exception.h"

using KVXCore::KVXString;

namespace {

// Reads the temporary file it owns.
class TempFileStream : public KVXCore::KVXInputStream {
public:
    // _file takes ownership first, so the file is freed even if opening the stream throws.
    explicit TempFileStream(KVXCore::KVXTempFile* file) : _file(file), _stream(file->getInputStream()) {}

    uint64_t available() override { return _stream->available(); }
    size_t read(void* buffer, size_t count) override { return _stream->read(buffer, count); }
    int64_t seek(int origin, int64_t offset) override { return _stream->seek(origin, offset); }

private:
    // The stream goes before its file.
    std::unique_ptr<KVXCore::KVXTempFile> _file;
    // Members are destroyed in reverse order of declaration, so this one must stay below _file.
    std::unique_ptr<KVXCore::KVXInputStream> _stream;
};

} // namespace

HistorySection::HistorySection(const KVXString& title, const KVXString& objectId, double plotOrder,
                               const KVXToolkit::KVXSource& source)
    : KVXSection(KVXString(kType), title, objectId, 1.0, plotOrder, source)
{
}

void HistorySection::serializeXML(KVXToolkit::KVXXMLSerializer& serializer, uint32_t flags)
{
    // Only a descriptor without the manifest flag gets the element; with both flags set the base
    // class writes alone.
    if (!(flags & KVXToolkit::kKVXXMLDescriptor) || (flags & KVXToolkit::kKVXXMLManifest)) {
        KVXSection::serializeXML(serializer, flags);
        return;
    }
    serializer.startElement(KVXString(u"HistorySection"), KVXString(u"kvxNotate:"));
    KVXString notate(u"KVX-kvxNotate:");
    notate.append(_versionText());
    serializer.addAttribute(KVXString(u"kvxNotate"), notate, KVXString(u"xmlns:"));
    serializer.addAttribute(KVXString(u"kvx"), KVXString(u"kvx:6.20"), KVXString(u"xmlns:"));
    serializer.addAttribute(KVXString(u"objectId"), objectId());
    serializer.addAttribute(KVXString(u"name"), title());
    serializer.addAttribute(KVXString(u"plotOrder"), plotOrder());
    // The base class writes between start and end, so its output is nested; attributes must all be
    // added before it.
    KVXSection::serializeXML(serializer, flags);
    serializer.endElement();
}

HistoryManifestResource::HistoryManifestResource(const KVXString& title, const KVXString& role,
                                                 const KVXString& mimeType, const KVXString& href,
                                                 KVXCore::KVXInputStream* source)
    : KVXResource(title, role, mimeType, href), _tempFile(copyStreamToTempFile(source, "QFV", true))
{
    // No resource is built without a copy, so the null tests below matter only after takeCopy.
    if (!_tempFile)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to create temporary file",
                  "HistoryManifestResource::HistoryManifestResource");
}

HistoryManifestResource::~HistoryManifestResource() = default;

KVXCore::KVXInputStream* HistoryManifestResource::getInputStream(bool)
{
    return _tempFile ? _tempFile->getInputStream() : nullptr;
}

KVXCore::KVXInputStream* HistoryManifestResource::takeCopy()
{
    // release gives the file away, so a second call answers null, and so does getInputStream from
    // then on.
    return _tempFile ? new TempFileStream(_tempFile.release()) : nullptr;
}
