#ifndef KVX_PACKAGE_READER_CONTENTRESOURCEREADER_H
#define KVX_PACKAGE_READER_CONTENTRESOURCEREADER_H

#include "kvx/package/xml/XML.h"
#include "kvx/package/xml/XMLElementBuilder.h"

#include "kvxcore/strings/String.h"

#include <cstdint>

namespace KVXToolkit {

class KVXInstance;
class KVXPackageReader;

// Turns the parse events of a section-content resource into instances. Each
// instance is handed, when its element closes, with the element it draws and
// the object id of the resource being read, first to the filter's hook and
// then to this reader's own hook. The hooks here keep nothing: an instance
// that reaches them is theirs.
class KVXContentResourceReader : public KVXXMLCallback {
public:
    enum tProvider : uint32_t {
        kProvideVersion = 0x01,
        kProvideRootAttributes = 0x0F,
        kProvideAll = 0xFF,
    };

    KVXContentResourceReader(KVXPackageReader* reader, uint32_t providerMask);
    // Deletes an instance whose element never closed; not the filter.
    ~KVXContentResourceReader() override;

    void onStartElement(const char* name, KVXXMLAttributes attributes) override;
    void onEndElement(const char* name) override;
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    // Takes a text of its own, so it stays apart from the content reader's
    // version hook in a class that is both readers.
    virtual KVXCore::KVXString provideVersion(const KVXCore::KVXString& version);
    virtual KVXInstance* provideInstance(KVXInstance* instance, const KVXCore::KVXString& renderableRef,
                                         const KVXCore::KVXString& resourceObjectId);
    // Called when an "Instances" element ends.
    virtual void resolveInstances() {}

    // Every resource is read under its object id: set it first, for this
    // reader and the whole chain of filters below it. It also makes the
    // reader ready for a new document after one that broke off.
    void setResourceObjectID(const KVXCore::KVXString& objectId);
    // Not owned; a new filter takes this reader's resource object id.
    void setFilter(KVXContentResourceReader* filter);

    KVXContentResourceReader* filter() const { return _filter; }
    uint32_t providerMask() const { return _providerMask; }
    const KVXCore::KVXString& resourceObjectID() const { return _resourceObjectId; }
    KVXPackageReader* packageReader() const { return _packageReader; }

protected:
    KVXCore::KVXString _provideVersion(const KVXCore::KVXString& version);
    void _provideInstance(KVXInstance* instance);

private:
    KVXContentResourceReader(const KVXContentResourceReader&) = delete;
    KVXContentResourceReader& operator=(const KVXContentResourceReader&) = delete;

    void _start(const char* name, KVXXMLAttributes attributes);
    void _end(const char* name);
    // The mask, the instance and the texts as between documents.
    void _clearState();

    KVXPackageReader* _packageReader;
    KVXXMLElementBuilder _embeddedBuilder;
    KVXXMLElementBuilder* _builder;
    uint32_t _providerMask;
    KVXInstance* _currentInstance;
    KVXContentResourceReader* _filter;
    KVXCore::KVXString _renderableRef;
    KVXCore::KVXString _resourceObjectId;
};

} // namespace KVXToolkit

#endif
