#ifndef KVX_PACKAGE_READER_SECTIONDESCRIPTORREADER_H
#define KVX_PACKAGE_READER_SECTIONDESCRIPTORREADER_H

#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/xml/PackageElementBuilder.h"
#include "kvx/package/xml/XML.h"

#include <cstdint>

namespace KVXToolkit {

class KVXPackageReader;
class KVXProperty;
class KVXResource;

// Turns the parser events of a section descriptor into provide calls. This
// base only looks at the root element; the four kinds read the rest.
class KVXSectionDescriptorReader : public KVXXMLCallback {
public:
    enum RootMask : uint8_t { kParseRootAttributes = 0x1, kProvideRootElement = 0x2 };

    KVXSectionDescriptorReader(KVXPackageReader* reader, uint8_t rootMask);
    ~KVXSectionDescriptorReader() override;

    // At depth 0 only: asks the root filter and then this reader to take the
    // root element, then reads the root's attributes, whatever its name.
    void onStartElement(const char* name, KVXXMLAttributes attributes) override;
    void onEndElement(const char* name) override;
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    // True in every reader of the system.
    virtual bool provideRootElement(const char* name);
    virtual void parseRootAttributes(KVXXMLAttributes attributes);

    // Makes the reader ready for a new document: depth 0 and nothing open.
    // What a parse that stopped part-way had built is freed.
    virtual void startDocument();

    // Asked before this reader whether the root element is to be taken; not
    // owned, null for none.
    void setRootFilter(KVXSectionDescriptorReader* filter) { _rootFilter = filter; }
    KVXSectionDescriptorReader* rootFilter() const { return _rootFilter; }
    // Not owned; null goes back to the plain builder.
    void setElementBuilder(KVXPackageElementBuilder* builder) { _builder = builder ? builder : &_PlainBuilder(); }
    KVXPackageElementBuilder& elementBuilder() const { return *_builder; }
    uint8_t rootMask() const { return _rootMask; }

protected:
    // The name behind the first of the prefixes (a null-ended list) that
    // begins it; the name itself otherwise.
    static const char* _StripPrefix(const char* name, const char* const* prefixes);

private:
    // The builder of a reader given none. It holds nothing, so one serves
    // every reader (there is one for every section).
    static KVXPackageElementBuilder& _PlainBuilder();

    // First, so that it takes the padding after the callback's own fields.
    uint8_t _rootMask;

protected:
    // The kind reader's kind of the resource being read; kept here to share
    // that padding too.
    uint8_t _currentKind = 0;
    KVXPackageElementBuilder* _builder;
    KVXPackageReader* _packageReader;

private:
    KVXSectionDescriptorReader* _rootFilter;
};

// What the four kinds share: the root check, the "Properties" and
// "Resources" lists with their items, and the properties inside a resource.
// Every object built is handed to a provide operation, which takes it: what
// a provide operation hands back is what it did not keep, and the reader
// deletes it (a reader class keeps nothing, so nothing it builds is lost).
class KVXSectionDescriptorKindReader : public KVXSectionDescriptorReader {
public:
    ~KVXSectionDescriptorKindReader() override;

    void onStartElement(const char* name, KVXXMLAttributes attributes) override;
    void onEndElement(const char* name) override;
    void startDocument() override;

    // 0 once a document with a foreign root was met.
    uint32_t providerMask() const { return _providerMask; }
    // The list element open at depth 1: 0 or its mask bit.
    uint32_t currentList() const { return _currentList; }

    // The names and mask bits of one kind; a bit of 0 means the kind has no
    // such element.
    struct Layout {
        const char* root;
        const char* const* prefixes;
        uint32_t properties;
        uint32_t resources;
        uint32_t resource;
        uint32_t fontResource;
        uint32_t graphicResource;
        uint32_t imageResource;
        uint32_t contentPresentationResource;
    };

protected:
    enum ResourceKind : uint8_t { kBuiltNone, kBuiltResource, kBuiltFont, kBuiltGraphic, kBuiltImage, kBuiltContentPresentation };

    KVXSectionDescriptorKindReader(KVXPackageReader* reader, uint32_t providerMask);

    // The kind's names and bits: one constant of each kind, not a pointer
    // held by every reader.
    virtual const Layout& _layout() const = 0;

    // Depth 1, an element that is no list: returns the list it opens (0 for none).
    virtual uint32_t _startTopElement(const char* name, KVXXMLAttributes attributes);
    // Depth 2 and deeper, after the common steps.
    virtual void _startDeepElement(const char* name, KVXXMLAttributes attributes);
    // After an element at the given depth (1 or more) ended.
    virtual void _endElementAt(int depth);
    // Hands a built property or resource to the kind's provide operation;
    // returns what was not kept.
    virtual KVXProperty* _provideBuiltProperty(KVXProperty* property) = 0;
    virtual KVXResource* _provideBuiltResource(ResourceKind kind, KVXResource* resource) = 0;

    // Hands the first occurrence of each named attribute whose bit is set in
    // the provider mask to take(index, value); names are null-ended.
    template <typename Take>
    void _readRootAttributes(KVXXMLAttributes attributes, const char* const* prefixes, const char* const* names,
                             const uint32_t* bits, Take take)
    {
        uint32_t seen = 0;
        for (size_t i = 0; attributes && attributes[i]; i += 2) {
            const char* name = _StripPrefix(attributes[i], prefixes);
            for (size_t k = 0; names[k] && k < 32; ++k) {
                if (std::strcmp(name, names[k]) != 0)
                    continue;
                if (!(seen & (1u << k)) && (_providerMask & bits[k])) {
                    seen |= 1u << k;
                    take(k, attributes[i + 1] ? attributes[i + 1] : "");
                }
                break;
            }
        }
    }

    uint32_t _providerMask;

private:
    ResourceKind _resourceKind(const char* name) const;
    KVXResource* _buildResource(ResourceKind kind, KVXXMLAttributes attributes);
    void _dropCurrentElement();

    // Beside the provider mask, so that the two share one word.
    uint32_t _currentList;
    KVXResource* _currentElement;
};

// A kind reader with its value filter, another reader of the same kind, and
// the pass-throughs of the provide operations every kind has. Kind is the
// reader class itself, which declares the provide operations; a kind adds
// the pass-throughs of its own operations with _passThrough.
template <typename Kind>
class KVXFilteredSectionDescriptorReader : public KVXSectionDescriptorKindReader {
public:
    // Sees every value before this reader; not owned, null for none.
    void setValueFilter(Kind* filter) { _valueFilter = filter; }
    Kind* valueFilter() const { return _valueFilter; }

    // The value filter's provide operation first, then this reader's.
    const char* _provideName(const char* name) { return _passThrough(&Kind::provideName, name); }
    double _provideVersion(double version) { return _passThrough(&Kind::provideVersion, version); }
    KVXProperty* _provideProperty(KVXProperty* property) { return _passThrough(&Kind::provideProperty, property); }
    KVXResource* _provideResource(KVXResource* resource) { return _passThrough(&Kind::provideResource, resource); }
    KVXFontResource* _provideFontResource(KVXFontResource* resource)
    {
        return _passThrough(&Kind::provideFontResource, resource);
    }
    KVXImageResource* _provideImageResource(KVXImageResource* resource)
    {
        return _passThrough(&Kind::provideImageResource, resource);
    }

protected:
    KVXFilteredSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask)
        : KVXSectionDescriptorKindReader(reader, providerMask), _valueFilter(nullptr)
    {
    }

    // The value through the filter's provide operation, when a filter is
    // set, and then through this reader's.
    template <typename Value>
    Value _passThrough(Value (Kind::*provide)(Value), Value value)
    {
        if (_valueFilter)
            value = (_valueFilter->*provide)(value);
        return (static_cast<Kind*>(this)->*provide)(value);
    }

    KVXProperty* _provideBuiltProperty(KVXProperty* property) override { return _provideProperty(property); }

    // Font, image and plain resources, which every kind reads; a kind hands
    // its other resource kinds on itself.
    KVXResource* _provideCommonResource(ResourceKind kind, KVXResource* resource)
    {
        if (kind == kBuiltFont)
            return _provideFontResource(static_cast<KVXFontResource*>(resource));
        if (kind == kBuiltImage)
            return _provideImageResource(static_cast<KVXImageResource*>(resource));
        return _provideResource(resource);
    }

private:
    Kind* _valueFilter;
};

} // namespace KVXToolkit

#endif
