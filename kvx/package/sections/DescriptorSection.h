#ifndef KVX_PACKAGE_DESCRIPTORSECTION_H
#define KVX_PACKAGE_DESCRIPTORSECTION_H

#include "kvx/package/sections/Section.h"
#include "kvx/package/reader/SectionDescriptorReader.h"

namespace KVXToolkit {

// A section that is the reader of its own descriptor, so that reading the
// descriptor fills the section; Reader is the descriptor reader of the kind.
// What the kinds do alike with the values all readers deliver is here; a
// kind takes the values only its reader delivers itself.
template <typename Reader>
class KVXDescriptorSection : public KVXSection, public Reader {
public:
    using KVXSection::readDescriptor;
    // Reads with the section itself when no reader is given.
    KVXResource* readDescriptor(KVXSectionDescriptorReader* reader) override
    {
        return KVXSection::readDescriptor(reader ? reader : static_cast<KVXSectionDescriptorReader*>(this));
    }
    // Known from the class, with no cast through the class graph.
    KVXSectionDescriptorReader* ownDescriptorReader() override { return this; }

    const char* provideName(const char* name) override
    {
        setTitle(KVXCore::KVXString(name));
        return name;
    }
    double provideVersion(double version) override
    {
        setVersion(version);
        return version;
    }
    // With label handling.
    KVXProperty* provideProperty(KVXProperty* property) override { return _keepProperty(property, true); }
    KVXResource* provideResource(KVXResource* resource) override { return _keepResource(resource); }
    KVXFontResource* provideFontResource(KVXFontResource* resource) override { return _keepDelivered(resource); }
    KVXImageResource* provideImageResource(KVXImageResource* resource) override { return _keepDelivered(resource); }

protected:
    // A section being read; its reader builds through the section.
    KVXDescriptorSection(const KVXCore::KVXString& type, const KVXCore::KVXString& name,
                         const KVXCore::KVXString& title, KVXPackageReader* reader, uint32_t providerMask)
        : KVXSection(type, name, title, reader), Reader(reader, providerMask)
    {
        Reader::setElementBuilder(static_cast<KVXSection*>(this));
    }
    // A section being made, on no package reader.
    KVXDescriptorSection(const KVXCore::KVXString& type, const KVXCore::KVXString& title,
                         const KVXCore::KVXString& objectId, double version, double plotOrder,
                         const KVXSource& source, uint32_t providerMask)
        : KVXSection(type, title, objectId, version, plotOrder, source), Reader(nullptr, providerMask)
    {
        Reader::setElementBuilder(static_cast<KVXSection*>(this));
    }

    // Keeps a resource of a kind of its own; nothing goes back to the reader.
    template <typename Kind>
    Kind* _keepDelivered(Kind* resource)
    {
        _keepResource(resource);
        return nullptr;
    }
};

// The factory of a section kind: it holds the kind's type id (Kind::kType)
// and builds sections of the kind's own class. Base is the factory it
// derives from.
template <typename Kind, typename Base = KVXSection::Factory>
class KVXSectionKindFactory : public Base {
public:
    using KVXSection::Factory::build;
    KVXSection* build(const KVXCore::KVXString& name, const KVXCore::KVXString& title,
                      KVXPackageReader* reader) override
    {
        return KVXSection::Factory::_Make<Kind>(name, title, reader, _function);
    }

protected:
    // function is the name "Failed to allocate new section" gives.
    explicit KVXSectionKindFactory(const char* function)
        : Base(KVXKindTypeText<Kind::kType>()), _function(function)
    {
    }

private:
    const char* _function;
};

} // namespace KVXToolkit

#endif
