#ifndef KVX_PACKAGE_READER_CONTENTREADER_H
#define KVX_PACKAGE_READER_CONTENTREADER_H

#include "kvx/package/xml/XML.h"
#include "kvx/package/xml/XMLElementBuilder.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace KVXToolkit {

class KVXClass;
class KVXEntity;
class KVXFeature;
class KVXGroup;
class KVXObject;
class KVXPackageReader;
class KVXPropertyContainer;
class KVXPropertySet;

// Turns the parse events of a content document into content elements. Each
// element is built when it opens and handed, when it closes, first to the
// filter's hook and then to this reader's own hook with what the filter
// returned. The hooks here keep nothing: from the moment an element reaches
// them it is theirs, and a subclass decides what to store and what to delete.
class KVXContentReader : public KVXXMLCallback {
public:
    // The sections of a document that are read, and the root's attributes.
    enum tProvider : uint32_t {
        kProvideClasses = 0x001,
        kProvideFeatures = 0x002,
        kProvideEntities = 0x004,
        kProvideObjects = 0x008,
        kProvideGroups = 0x010,
        kProvideSharedProperties = 0x020,
        kProvideVersion = 0x100,
        kProvideRootAttributes = 0xF00,
        kProvideAll = 0xFFF,
    };
    // Elements may nest this deep and no deeper: nested objects and property
    // sets are written by recursion, and xmllint refuses deeper documents too.
    static const int kMaximumDepth = 256;

    KVXContentReader(KVXPackageReader* reader, uint32_t providerMask);
    // Deletes what a document that broke off left open; not the filter.
    ~KVXContentReader() override;

    void onStartElement(const char* name, KVXXMLAttributes attributes) override;
    void onEndElement(const char* name) override;
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    virtual const char* provideVersion(const char* version);
    virtual KVXClass* provideClass(KVXClass* element, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXFeature* provideFeature(KVXFeature* element, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXEntity* provideEntity(KVXEntity* element, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXObject* provideObject(KVXObject* element, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXGroup* provideGroup(KVXGroup* element, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXPropertySet* provideSharedProperty(KVXPropertySet* set, KVXXMLBuildable::tUnresolvedList& unresolved);
    // The parent is null for an object that no object encloses.
    virtual KVXObject* provideChildObject(KVXObject* child, KVXObject* parent,
                                          KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXPropertySet* providePropertySet(KVXPropertySet* set, KVXPropertyContainer* owner,
                                               KVXXMLBuildable::tUnresolvedList& unresolved);
    // Called when a section (or, for the sets, the document) ends.
    virtual void resolveClasses() {}
    virtual void resolveFeatures() {}
    virtual void resolveEntities() {}
    virtual void resolveObjects() {}
    virtual void resolveGroups() {}
    virtual void resolvePropertySets() {}

    uint32_t providerMask() const { return _providerMask; }
    KVXContentReader* filter() const { return _filter; }
    KVXPackageReader* packageReader() const { return _packageReader; }
    // The elements open on the stack, for tests and diagnostics.
    size_t openContainers() const { return _containers.size(); }

protected:
    // Begins a document from a clean reader: what a parse that raised left
    // behind is deleted, and the mask and filter hold for this document only.
    void _beginParse(uint32_t providerMask, KVXContentReader* filter);
    // Drops what a parse left open (the containers are deleted); the reader
    // is then as between documents.
    virtual void _resetParse();

    const char* _provideVersion(const char* version);
    void _provideClass();
    void _provideFeature();
    void _provideEntity();
    void _provideObject();
    void _provideGroup();
    void _provideSharedProperty();
    void _provideChildObject();
    void _providePropertySet();

    // Set by the subclass before a parse; the end of the root resets both.
    uint32_t _providerMask;
    KVXContentReader* _filter;

private:
    KVXContentReader(const KVXContentReader&) = delete;
    KVXContentReader& operator=(const KVXContentReader&) = delete;

    // The mask, the filter and the section as between documents; what is
    // still open is deleted.
    void _clearState();
    void _start(const char* name, KVXXMLAttributes attributes);
    void _end(const char* name);
    void _startRoot(const char* name, KVXXMLAttributes attributes);
    // Pushes what the build made, with the references its attributes name.
    template <typename Build>
    void _push(Build build);
    template <typename Element>
    void _provideElement(Element* (KVXContentReader::*hook)(Element*, KVXXMLBuildable::tUnresolvedList&),
                         const char* function);
    // Takes the top container and its list off the stacks.
    KVXPropertyContainer* _pop(KVXXMLBuildable::tUnresolvedList& unresolved);
    // Gives the room of a list taken off the stack back to the stack.
    void _recycle(KVXXMLBuildable::tUnresolvedList& unresolved);

    KVXPackageReader* _packageReader;
    KVXXMLElementBuilder _embeddedBuilder;
    KVXXMLElementBuilder* _builder;
    uint32_t _sectionKind;
    // An open container, with the kinds its builder's return type proves it
    // is (bits of _Kinds), so the usual check at its end needs no cast.
    struct _Open {
        KVXPropertyContainer* container;
        uint32_t kinds;
    };
    // The open container as a T, or null: proven by its kinds, else cast.
    template <typename T>
    static T* _as(const _Open& open);
    std::deque<_Open> _containers;
    // The references of each open container; the slots from _openLists on
    // are room kept for the next ones.
    std::vector<KVXXMLBuildable::tUnresolvedList> _unresolved;
    size_t _openLists = 0;
};

} // namespace KVXToolkit

#endif
