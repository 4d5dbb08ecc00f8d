#ifndef KVX_PACKAGE_XMLELEMENTBUILDER_H
#define KVX_PACKAGE_XMLELEMENTBUILDER_H

#include "kvx/package/xml/XML.h"

namespace KVXToolkit {

class KVXBookmark;
class KVXClass;
class KVXContentPresentation;
class KVXContentPresentationModelViewNode;
class KVXContentPresentationNode;
class KVXContentPresentationReferenceNode;
class KVXContentPresentationView;
class KVXEntity;
class KVXFeature;
class KVXGroup;
class KVXInstance;
class KVXInterface;
class KVXObject;
class KVXPaper;
class KVXProperty;
class KVXPropertyReference;
class KVXPropertySet;
class KVXSource;
class KVXUnits;

// The factory through which readers create the model objects of the
// elements they meet, so that a document's owner can put subclasses in their
// place. Each build fills the new object from the attributes and hands it to
// the caller; an object whose attributes cannot be read is deleted and the
// exception passes on.
class KVXXMLElementBuilder : public virtual KVXCore::KVXCoreMemory {
public:
    ~KVXXMLElementBuilder() override = default;

    virtual KVXBookmark* buildBookmark(KVXXMLAttributes attributes);
    virtual KVXDependency* buildDependency(KVXXMLAttributes attributes);
    virtual KVXInterface* buildManifestInterface(KVXXMLAttributes attributes);
    virtual KVXPaper* buildPaper(KVXXMLAttributes attributes);
    virtual KVXProperty* buildProperty(KVXXMLAttributes attributes);
    virtual KVXSource* buildSource(KVXXMLAttributes attributes);
    virtual KVXUnits* buildUnits(KVXXMLAttributes attributes);

    // The elements of content documents and section-content resources.
    virtual KVXClass* buildClass(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXFeature* buildFeature(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXEntity* buildEntity(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXObject* buildObject(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXGroup* buildGroup(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXPropertySet* buildPropertySet(KVXXMLAttributes attributes,
                                             KVXXMLBuildable::tUnresolvedList& unresolved);
    virtual KVXInstance* buildInstance(KVXXMLAttributes attributes);

    // The elements of presentation documents, each built with an empty id and label.
    virtual KVXContentPresentation* buildContentPresentation(KVXXMLAttributes attributes);
    virtual KVXContentPresentationView* buildContentPresentationView(KVXXMLAttributes attributes);
    virtual KVXPropertyReference* buildPropertyReference(KVXXMLAttributes attributes);
    virtual KVXContentPresentationNode* buildContentPresentationNode(KVXXMLAttributes attributes);
    virtual KVXContentPresentationReferenceNode* buildContentPresentationReferenceNode(KVXXMLAttributes attributes);
    virtual KVXContentPresentationModelViewNode* buildContentPresentationModelViewNode(KVXXMLAttributes attributes);

protected:
    // What every build does with the object it allocated: null (no memory)
    // raises "Failed to allocate KVXXMLBuildable object" naming the
    // function; otherwise the object is filled from the attributes, or
    // deleted when they cannot be read, and handed to the caller.
    template <typename T, typename... Unresolved>
    static T* _build(const char* function, T* allocated, KVXXMLAttributes attributes, Unresolved&... unresolved)
    {
        if (!allocated)
            _RefuseAllocation(function);
        try {
            allocated->parseAttributeList(attributes, unresolved...);
        } catch (...) {
            delete allocated;
            throw;
        }
        return allocated;
    }
    // The function named by the builds that have no name of their own.
    static constexpr const char* _kBuild = "KVXToolkit::KVXXMLElementBuilder::_build";

private:
    [[noreturn]] static void _RefuseAllocation(const char* function);
};

} // namespace KVXToolkit

#endif
