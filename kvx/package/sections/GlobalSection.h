#ifndef KVX_PACKAGE_GLOBALSECTION_H
#define KVX_PACKAGE_GLOBALSECTION_H

#include "kvx/package/sections/DescriptorSection.h"
#include "kvx/package/reader/SectionDescriptorReaderGlobal.h"

namespace KVXToolkit {

class KVXBookmark;

// A section shared by all sections of a kind, with the document's bookmark
// tree. It writes no root element of its own; its two kinds wrap what it
// writes in their "Global" element.
class KVXGlobalSection : public KVXDescriptorSection<KVXGlobalSectionDescriptorReader> {
public:
    // Builds a plain section of its type; the factories of the two kinds
    // build their own classes.
    class Factory : public KVXSection::Factory {
    public:
        explicit Factory(const KVXCore::KVXString& type) : KVXSection::Factory(type) {}
    };

    KVXGlobalSection(const KVXCore::KVXString& type, const KVXCore::KVXString& name, const KVXCore::KVXString& title,
                     KVXPackageReader* reader);
    ~KVXGlobalSection() override;

    // The plain section's output with flag 0x4 added; in the descriptor
    // form the bookmark tree behind it, whatever the publish options say.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // Without label handling.
    KVXProperty* provideProperty(KVXProperty* property) override;
    KVXGraphicResource* provideGraphicResource(KVXGraphicResource* resource) override;
    // Becomes the root bookmark.
    KVXBookmark* provideBookmark(KVXBookmark* bookmark) override;

    // Owned; its own name and href are never written, its children are the
    // document's bookmarks. Null for none.
    KVXBookmark* rootBookmark() const { return _rootBookmark; }
    // Takes the bookmark; the previous root is deleted.
    void setRootBookmark(KVXBookmark* bookmark);

protected:
    // The "Global" element of a kind: the kind's flag and 0x4 for everything
    // inside; "name" is the section's name, not its title.
    void _serializeGlobal(KVXXMLSerializer& serializer, uint32_t flags, uint32_t kindFlag,
                          const KVXCore::KVXWChar* kind);

private:
    KVXBookmark* _rootBookmark;
};

// The global section of sheets.
class KVXEPlotGlobalSection : public KVXGlobalSection {
public:
    static constexpr KVXCore::KVXWChar kType[] = u"com.quorvex.kvx.rIrezGlobal";

    class Factory : public KVXSectionKindFactory<KVXEPlotGlobalSection, KVXGlobalSection::Factory> {
    public:
        Factory() : KVXSectionKindFactory("KVXToolkit::KVXEPlotGlobalSection::Factory::build") {}
    };

    KVXEPlotGlobalSection(const KVXCore::KVXString& name, const KVXCore::KVXString& title, KVXPackageReader* reader);
    ~KVXEPlotGlobalSection() override;

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
};

// The global section of models.
class KVXZAreziGlobalSection : public KVXGlobalSection {
public:
    static constexpr KVXCore::KVXWChar kType[] = u"com.quorvex.kvx.zAreziGlobal";

    class Factory : public KVXSectionKindFactory<KVXZAreziGlobalSection, KVXGlobalSection::Factory> {
    public:
        Factory() : KVXSectionKindFactory("KVXToolkit::KVXZAreziGlobalSection::Factory::build") {}
    };

    KVXZAreziGlobalSection(const KVXCore::KVXString& name, const KVXCore::KVXString& title, KVXPackageReader* reader);
    ~KVXZAreziGlobalSection() override;

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
};

} // namespace KVXToolkit

#endif
