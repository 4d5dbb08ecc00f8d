#ifndef KVX_TESTS_PACKAGE_SECTIONTESTSUPPORT_H
#define KVX_TESTS_PACKAGE_SECTIONTESTSUPPORT_H

#include "tests/package/PackageTestSupport.h"

#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/reader/PackageReader.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/strings/UUID.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>

// A stream over its own copy of the bytes.
struct KVXTestBytes {
    std::string bytes;
};
class KVXTestBytesStream : private KVXTestBytes, public KVXCore::KVXBufferInputStream {
public:
    explicit KVXTestBytesStream(std::string bytes)
        : KVXTestBytes{std::move(bytes)}, KVXCore::KVXBufferInputStream(KVXTestBytes::bytes.data(), KVXTestBytes::bytes.size())
    {
    }
};

// A package reader over entries held in memory.
class KVXTestPackageReader : public KVXToolkit::KVXPackageReader {
public:
    std::map<std::u16string, std::string> entries;

    KVXCore::KVXInputStream* extract(const KVXCore::KVXString& href, bool) override
    {
        auto found = entries.find(wide(href));
        return found == entries.end() ? nullptr : new KVXTestBytesStream(found->second);
    }
};

inline const char16_t kKVXTestDescriptorHref[] = u"s\\descriptor.xml";

// Gives the section a "descriptor" resource whose bytes the reader holds.
inline void kvxGiveDescriptor(KVXToolkit::KVXSection& section, KVXTestPackageReader& reader, const std::string& bytes)
{
    reader.entries[kKVXTestDescriptorHref] = bytes;
    KVXToolkit::KVXResource* descriptor = new KVXToolkit::KVXResource(&reader);
    descriptor->setRole(u"descriptor");
    descriptor->setMimeType(u"text/xml");
    descriptor->setHref(kKVXTestDescriptorHref);
    section.addResource(descriptor, true, true, true, nullptr);
}

// The descriptor form of the section.
inline std::string kvxDescriptor(KVXToolkit::KVXSection& section)
{
    KVXCore::KVXUUID ids;
    return kvxSerialize(section, KVXToolkit::kKVXXMLDescriptor, &ids);
}

// The document with the ids that writing hands out blanked, so two writings
// of equal content compare equal.
inline std::string kvxWithoutNewIds(const std::string& document)
{
    static const std::regex id("(Properties id=\")[^\"]*\"");
    return std::regex_replace(document, id, "$1\"");
}

// Whether xmllint reads the document as well-formed XML.
inline bool kvxWellFormed(const std::string& document)
{
    KVXTestTempDir dir;
    kvxWriteFile(dir.file("descriptor.xml"), document);
    std::string command = "xmllint --noout " + dir.file("descriptor.xml") + " 2>&1";
    return std::system(command.c_str()) == 0;
}

// The texts of the properties in insertion order, "category/name=value".
inline std::string kvxPropertyList(KVXToolkit::KVXPropertyContainer& container)
{
    std::string out;
    std::unique_ptr<KVXToolkit::KVXPropertyContainer::PropertyIterator> it(
        container.getPropertiesInOrder(KVXCore::KVXString()));
    for (; it && it->valid(); it->next()) {
        KVXToolkit::KVXProperty* p = it->get();
        out += narrow(wide(p->category())) + "/" + narrow(wide(p->name())) + "=" + narrow(wide(p->value())) + ";";
    }
    return out;
}

// A resource with the texts the descriptor carries.
inline KVXToolkit::KVXResource* kvxResource(const char16_t* role, const char16_t* href, const char16_t* objectId = u"")
{
    KVXToolkit::KVXResource* resource = new KVXToolkit::KVXResource(u"A title", role, u"image/png", href);
    resource->setObjectId(objectId);
    return resource;
}

#endif
