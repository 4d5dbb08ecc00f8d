#ifndef QUILLSETEDITOR_EDITOR_HISTORYSECTION_H
#define QUILLSETEDITOR_EDITOR_HISTORYSECTION_H

#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvxcore/streams/TempFile.h"

#include <memory>

// The section that records a version change of a saved document: where the
// document came from, what it became, who saved it, and the history
// manifest that the host keeps for the package.
class HistorySection : public KVXToolkit::KVXSection {
public:
    static constexpr KVXCore::KVXWChar kType[] = u"com.quorvex.kvx.history";

    HistorySection(const KVXCore::KVXString& title, const KVXCore::KVXString& objectId, double plotOrder,
                   const KVXToolkit::KVXSource& source);

    // The descriptor is a kvxNotate:HistorySection element.
    void serializeXML(KVXToolkit::KVXXMLSerializer& serializer, uint32_t flags) override;
};

// The history manifest: its bytes are copied into a temporary file when it is
// made, so that the stream it came from may go.
class HistoryManifestResource : public KVXToolkit::KVXResource {
public:
    // Raises KVXIOException "Failed to create temporary file" when the
    // stream is missing, delivers nothing or cannot be copied.
    HistoryManifestResource(const KVXCore::KVXString& title, const KVXCore::KVXString& role,
                            const KVXCore::KVXString& mimeType, const KVXCore::KVXString& href,
                            KVXCore::KVXInputStream* source);
    ~HistoryManifestResource() override;

    // A new stream over the copy; null without one.
    KVXCore::KVXInputStream* getInputStream(bool flag) override;

    // Hands the copy back as a stream that owns it, for a save that failed;
    // the resource then has none.
    KVXCore::KVXInputStream* takeCopy();

private:
    std::unique_ptr<KVXCore::KVXTempFile> _tempFile;
};

#endif
