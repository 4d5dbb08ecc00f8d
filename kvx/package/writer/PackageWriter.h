#ifndef KVX_PACKAGE_WRITER_PACKAGEWRITER_H
#define KVX_PACKAGE_WRITER_PACKAGEWRITER_H

#include "kvxcore/files/File.h"
#include "kvxcore/streams/Stream.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/strings/UUID.h"
#include "kvxcore/zip/ZippingOutputStream.h"
#include "kvxcore/zip/Zip.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KVXCore {
class KVXReplacementFile;
}

namespace KVXToolkit {

class KVXContent;
class KVXContentManager;
class KVXGlobalSection;
class KVXInterface;
class KVXManifest;
class KVXPackageFileDescriptor;
class KVXPackageVersionExtension;
class KVXResource;
class KVXSection;
class KVXXMLSerializer;

// Writes sections, global sections, interfaces and content documents as one
// package file. The file is written beside the target (KVXReplacementFile)
// and renamed into place only once it is complete, so a failure leaves an
// existing file as it was, and a package being saved over itself can still be
// read while it is written. A target that is no regular file is refused.
// Calling order: construct; optionally setContentManager and
// setContentMergeMode; addInterface, addGlobalSection, addSection; write.
class KVXPackageWriter : public virtual KVXCore::KVXCoreMemory {
public:
    static constexpr KVXCore::KVXWChar kToolkitVersion[] = u"7.2.0.297";

    // The writer owns the extension; none lets write choose the version.
    KVXPackageWriter(const KVXCore::KVXFile& file, const KVXCore::KVXString& password,
                     KVXPackageVersionExtension* extension = nullptr);
    // Gives every section its own content manager back.
    virtual ~KVXPackageWriter();

    // KVXInvalidArgumentException "No section provided" for none.
    void addSection(KVXSection* section, KVXInterface* interface = nullptr);
    void addGlobalSection(KVXSection* section);
    // KVXInvalidArgumentException "Interface must be specified" for none;
    // returns the interface the manifest keeps (a duplicate id is deleted).
    KVXInterface* addInterface(KVXInterface* interface);
    // A manager lent without ownership is read, never changed.
    void setContentManager(KVXContentManager* manager, bool own);
    void setContentMergeMode(int32_t mode);
    // The level is the zlib level of every entry (-1 zlib's default).
    void write(const KVXCore::KVXString& sourceProductVendor, const KVXCore::KVXString& sourceProductName,
               const KVXCore::KVXString& sourceProductVersion, const KVXCore::KVXString& kvxProductVendor,
               const KVXCore::KVXString& kvxProductVersion, int32_t level);

    const KVXCore::KVXFile& file() const { return _file; }
    KVXManifest* manifest() const { return _manifest; }
    KVXPackageVersionExtension* extension() const { return _extension; }

protected:
    // The descriptor the package is written through; the file names the new
    // file while it is written. By default it writes through the descriptor
    // the new file was created with.
    virtual KVXPackageFileDescriptor* _createDescriptor(const KVXCore::KVXFile& file, int32_t level, uint16_t major,
                                                        uint16_t minor);

private:
    KVXPackageWriter(const KVXPackageWriter&) = delete;
    KVXPackageWriter& operator=(const KVXPackageWriter&) = delete;

    void _ensureManifest();
    void _writeEntries(const KVXCore::KVXString& interfaceId, const KVXCore::KVXString* products);
    void _writeDescriptor(KVXSection* section);
    void _writeResources(KVXSection* section, bool global);
    void _mergeContent();
    // Every content reference of the sections with a manager: the manager and
    // the content id, until visit answers false.
    void _forEachReference(const std::function<bool(KVXContentManager*, const KVXCore::KVXString&)>& visit);
    void _restoreContentManagers();
    void _serializeContent(KVXContent* content);
    void _serializeResource(KVXSection* section, KVXResource* resource);
    // Passes everything the source has into the entry in pieces, then closes it.
    static void _pump(KVXCore::KVXInputStream& in, KVXCore::KVXZippingOutputStream& entry, size_t pieceBytes,
                      const char* function);
    // Copies an entry's compressed bytes as they are stored; takes the source.
    void _copyStored(const KVXCore::KVXString& entryName, const KVXCore::tZipStoredEntry& stored,
                     KVXCore::KVXInputStream* source, const char* function);
    void _copy(const KVXCore::KVXString& entryName, const std::function<KVXCore::KVXInputStream*()>& source,
               const char* function);
    KVXResource* _makeDescriptorResource(KVXSection* section, const char* function);
    void _chooseExtension(const KVXCore::KVXString& interfaceId);
    void _openBeside();
    void _commit();
    void _discard();
    void _giveSectionsTheirManagers();
    void _recordManager(KVXSection* section, KVXContentManager* manager);

    KVXCore::KVXFile _file;
    KVXCore::KVXString _password;
    KVXCore::KVXUUID _uuid;
    double _plotOrder;
    KVXXMLSerializer* _serializer;
    KVXPackageVersionExtension* _extension;
    KVXPackageFileDescriptor* _descriptor;
    KVXManifest* _manifest;
    bool _sheetGlobalAdded;
    bool _modelGlobalAdded;
    uint32_t _sheetCount;
    uint32_t _modelCount;
    std::vector<KVXSection*> _sections;
    std::vector<KVXSection*> _globalSections;
    bool _mergeOn;
    int32_t _mergeMode;
    // Sections in add order with the manager their content came from.
    std::vector<std::pair<KVXSection*, KVXContentManager*>> _sectionManagers;
    std::set<KVXSection*> _managedSections;
    // Each section's content manager before it was added, given back afterwards.
    std::vector<std::pair<KVXSection*, KVXContentManager*>> _previousManagers;
    // What the written manifest lists when the manager is only lent: the
    // lent manager's contents and those gathered from sections, observed.
    std::unique_ptr<KVXContentManager> _writtenContents;
    // Contents made by the writer itself (a merge target), owned.
    std::unique_ptr<KVXContentManager> _ownContents;
    // Content references changed by a merge in sections the writer does not
    // own the contents of: (section, resource, old id, new id).
    struct _Remap {
        KVXSection* section;
        KVXResource* resource;
        KVXCore::KVXString oldId;
        KVXCore::KVXString newId;
    };
    std::vector<_Remap> _remaps;
    // The file being written beside the target, until it is renamed into place.
    std::unique_ptr<KVXCore::KVXReplacementFile> _replacement;
};

} // namespace KVXToolkit

#endif
