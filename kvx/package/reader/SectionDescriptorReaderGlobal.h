#ifndef KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERGLOBAL_H
#define KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERGLOBAL_H

#include "kvx/package/reader/SectionDescriptorReader.h"

#include <vector>

namespace KVXToolkit {

class KVXBookmark;
class KVXGraphicResource;

// Reads a global-section descriptor (root "Global"), its bookmark tree
// included.
class KVXGlobalSectionDescriptorReader
    : public KVXFilteredSectionDescriptorReader<KVXGlobalSectionDescriptorReader> {
public:
    enum ProviderMask : uint32_t {
        kName = 0x1,
        kVersion = 0x2,
        kProperties = 0x10,
        kResources = 0x20,
        kBookmark = 0x40,
        kResource = 0x80,
        kFontResource = 0x100,
        kGraphicResource = 0x200,
        kImageResource = 0x400,
    };

    KVXGlobalSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask);
    ~KVXGlobalSectionDescriptorReader() override;

    void parseRootAttributes(KVXXMLAttributes attributes) override;
    void startDocument() override;

    // Each returns its argument here. Objects are the provide operation's to
    // keep; what it hands back is deleted by the reader.
    virtual const char* provideName(const char* name) { return name; }
    virtual double provideVersion(double version) { return version; }
    virtual KVXProperty* provideProperty(KVXProperty* property) { return property; }
    virtual KVXResource* provideResource(KVXResource* resource) { return resource; }
    virtual KVXFontResource* provideFontResource(KVXFontResource* resource) { return resource; }
    virtual KVXGraphicResource* provideGraphicResource(KVXGraphicResource* resource) { return resource; }
    virtual KVXImageResource* provideImageResource(KVXImageResource* resource) { return resource; }
    // A "Bookmark" element under the root, with its nested bookmarks as
    // children, once that element has ended.
    virtual KVXBookmark* provideBookmark(KVXBookmark* bookmark) { return bookmark; }

    // Beside the pass-throughs every kind has.
    KVXGraphicResource* _provideGraphicResource(KVXGraphicResource* resource)
    {
        return _passThrough(&KVXGlobalSectionDescriptorReader::provideGraphicResource, resource);
    }
    KVXBookmark* _provideBookmark(KVXBookmark* bookmark)
    {
        return _passThrough(&KVXGlobalSectionDescriptorReader::provideBookmark, bookmark);
    }

protected:
    const Layout& _layout() const override;
    uint32_t _startTopElement(const char* name, KVXXMLAttributes attributes) override;
    void _startDeepElement(const char* name, KVXXMLAttributes attributes) override;
    void _endElementAt(int depth) override;
    KVXResource* _provideBuiltResource(ResourceKind kind, KVXResource* resource) override;

private:
    void _dropOpenBookmarks();

    // Entry k is the open "Bookmark" element at depth k + 1. The first is the
    // reader's until it is provided; the others belong to their parents.
    std::vector<KVXBookmark*> _openBookmarks;
};

} // namespace KVXToolkit

#endif
