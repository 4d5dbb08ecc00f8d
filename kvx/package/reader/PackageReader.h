#ifndef KVX_PACKAGE_READER_PACKAGEREADER_H
#define KVX_PACKAGE_READER_PACKAGEREADER_H

#include "kvxcore/streams/Stream.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/zip/Zip.h"

#include <cstdint>

namespace KVXToolkit {

class KVXSectionBuilder;

// The host's package reader: it owns the archive and hands out the bytes of
// its entries. What lives here is the part the package model relies on: the
// file-kind header test, the section builder and the parser callbacks.
class KVXPackageReader : public virtual KVXCore::KVXCoreMemory {
public:
    static const size_t kHeaderBytes = 12;

    // The kinds of file the header test tells apart.
    enum tHeaderType : int32_t {
        kHeaderPackage = 0,
        kHeaderUnused = 1,
        kHeaderY2DStream = 2,
        kHeaderLegacyDrawing = 3,
        kHeaderZipArchive = 4,
        kHeaderUnknown = 5,
    };

    struct tHeaderInfo {
        int32_t version = 0; // major * 100 + minor
        int32_t type = kHeaderUnknown;
        KVXCore::KVXString text;
    };

    KVXPackageReader();
    ~KVXPackageReader() override;

    // A new input stream over the bytes of the entry named by the href, or
    // null when there is none; the caller deletes it.
    virtual KVXCore::KVXInputStream* extract(const KVXCore::KVXString& href, bool flag) = 0;
    // A new stream over the entry's compressed bytes as they are stored, for a
    // writer that copies them unchanged into an archive under the password
    // given (empty for none), with their stored form; null when the entry
    // cannot be copied so (the bytes are then to be read and written anew).
    // None here.
    virtual KVXCore::KVXInputStream* extractStored(const KVXCore::KVXString& href, const KVXCore::KVXString& password,
                                                    KVXCore::tZipStoredEntry& stored);

    // Classifies a file by its first twelve bytes; never fails.
    static void identifyHeader(const uint8_t header[kHeaderBytes], tHeaderInfo& info);

    // The builder that makes the sections of a manifest, made on first use.
    KVXSectionBuilder* sectionBuilder();

    // Parser callbacks forwarding to the KVXXMLCallback given as user data.
    // Expat cannot pass exceptions: a driver that installs these must keep
    // the callback from throwing through them.
    static void StartElement(void* userData, const char* name, const char** attributes);
    static void EndElement(void* userData, const char* name);
    static void CharacterData(void* userData, const char* data, int length);

protected:
    void _makeSectionBuilder();

private:
    KVXPackageReader(const KVXPackageReader&) = delete;
    KVXPackageReader& operator=(const KVXPackageReader&) = delete;

    KVXSectionBuilder* _sectionBuilder;
};

// A new section builder with the factories of the five section kinds; the
// caller owns it. KVXMemoryException "Failed to allocate section builder".
KVXSectionBuilder* KVXMakeSectionBuilder();

} // namespace KVXToolkit

#endif
