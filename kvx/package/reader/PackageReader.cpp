/*
 * Holds what package readers have in common: telling a file's kind and version from its first
 * bytes, a section builder made on first use and owned by the reader, and static functions that
 * pass parse events on to a callback object.
 */
#include "kvx/package/reader/PackageReader.h"

#include "kvx/package/sections/SectionBuilder.h"
#include "kvx/package/sections/SectionFactory.h"
#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Exception.h"

#include <cstring>
#include <memory>
#include <new>

namespace KVXToolkit {

KVXPackageReader::KVXPackageReader() : _sectionBuilder(nullptr) {}

KVXPackageReader::~KVXPackageReader()
{
    delete _sectionBuilder;
}

// The caller owns the result. Until the factories are added it is held by a smart pointer, so a
// failure there does not leak it.
KVXSectionBuilder* KVXMakeSectionBuilder()
{
    std::unique_ptr<KVXSectionBuilder> builder(new (std::nothrow) KVXSectionBuilder());
    if (!builder)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate section builder",
                  "KVXToolkit::KVXPackageReader::_makeSectionBuilder");
    KVXAddSectionFactories(*builder);
    return builder.release();
}

KVXCore::KVXInputStream* KVXPackageReader::extractStored(const KVXCore::KVXString&, const KVXCore::KVXString&,
                                                         KVXCore::tZipStoredEntry&)
{
    return nullptr;
}

// The result stays owned by this reader and must not outlive it.
KVXSectionBuilder* KVXPackageReader::sectionBuilder()
{
    if (!_sectionBuilder)
        _makeSectionBuilder();
    return _sectionBuilder;
}

void KVXPackageReader::_makeSectionBuilder()
{
    if (!_sectionBuilder)
        _sectionBuilder = KVXMakeSectionBuilder();
}

namespace {

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void KVXPackageReader::identifyHeader(const uint8_t header[kHeaderBytes], tHeaderInfo& info)
{
    // Reset first, so that each early return below leaves version 0 and an unknown type unless it
    // sets something else.
    info.version = 0;
    info.type = kHeaderUnknown;
    info.text.clear();
    if (!header)
        return;

    const bool kvx = std::memcmp(header, "(KVX V", 6) == 0;
    const bool y2d = !kvx && std::memcmp(header, "(Y2D V", 6) == 0;
    if (!kvx && !y2d) {
        static const uint8_t zipSignature[4] = {0x50, 0x4B, 0x03, 0x04};
        if (std::memcmp(header, zipSignature, 4) == 0)
            info.type = kHeaderZipArchive;
        return;
    }
    // The layout is fixed: two digits, a dot, two digits and a closing bracket, which reads the
    // header up to index 11.
    if (!isDigit(header[6]) || !isDigit(header[7]) || header[8] != '.' || !isDigit(header[9]) ||
        !isDigit(header[10]) || header[11] != ')')
        return;

    // The version is kept in hundredths: "06.00" gives 0 + 600 + 0 + 0 = 600, and "00.55" gives
    // 55.
    info.version = (header[6] - '0') * 1000 + (header[7] - '0') * 100 + (header[9] - '0') * 10 + (header[10] - '0');
    // Below 600 only the first signature has a type of its own; the other stays unknown, though
    // its version is still filled in.
    if (info.version < 600)
        info.type = kvx ? kHeaderLegacyDrawing : kHeaderUnknown;
    else
        info.type = kvx ? kHeaderPackage : kHeaderY2DStream;
}

// The user data must have been stored as a KVXXMLCallback pointer: the cast from void does not
// adjust the address of a derived object.
void KVXPackageReader::StartElement(void* userData, const char* name, const char** attributes)
{
    static_cast<KVXXMLCallback*>(userData)->onStartElement(name, attributes);
}

void KVXPackageReader::EndElement(void* userData, const char* name)
{
    static_cast<KVXXMLCallback*>(userData)->onEndElement(name);
}

void KVXPackageReader::CharacterData(void* userData, const char* data, int length)
{
    static_cast<KVXXMLCallback*>(userData)->onCharacterData(data, length);
}

} // namespace KVXToolkit
