#ifndef KVX_TESTS_HOST_DOCUMENTSNAPSHOT_H
#define KVX_TESTS_HOST_DOCUMENTSNAPSHOT_H

// What a loaded host document holds that a save must keep, as lines of text:
// for the global sections and then the sections in document order, their
// identity, their descriptor form (with the entry names and list ids that
// every writing gives anew blanked), the bytes of each resource (size and
// hash, in role order), their object definitions, and the content documents.
// Shared by the round-trip tests and the save fuzz target.
#include "host/Document.h"

#include "kvxapp/GlobalSection.h"
#include "kvxapp/Section.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/reader/SectionDescriptorReader.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/strings/UUID.h"

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace KVXTestSnapshot {

// Text as the package documents can hold it.
inline std::string escaped(const KVXCore::KVXString& text)
{
    std::string out;
    const KVXCore::KVXWChar* units = text;
    size_t count = 0;
    while (units && units[count])
        ++count;
    KVXToolkit::KVXXMLSerializer::XMLOutputStream::Escape(units, count, out);
    return out;
}

inline std::string messageOf(const KVXCore::KVXException& e)
{
    return "error: " + escaped(KVXCore::KVXString(e.message()));
}

// Size and FNV-1a hash of what the stream gives, or the error it raises.
inline std::string bytesOf(KVXCore::KVXInputStream* stream)
{
    KVXCore::KVXPointer<KVXCore::KVXInputStream> guard(stream);
    if (!stream)
        return "no bytes";
    uint64_t hash = 0xCBF29CE484222325ull, size = 0;
    char buffer[16384];
    try {
        while (stream->available() > 0) {
            size_t n = stream->read(buffer, sizeof buffer);
            if (n == 0)
                break;
            for (size_t i = 0; i < n; ++i)
                hash = (hash ^ uint8_t(buffer[i])) * 0x100000001B3ull;
            size += n;
        }
    } catch (const KVXCore::KVXException& e) {
        return messageOf(e);
    }
    return std::to_string(size) + " " + std::to_string(hash);
}

inline std::string descriptorOf(KVXToolkit::KVXSection& section)
{
    KVXCore::KVXBufferOutputStream out(16384, 0);
    KVXCore::KVXUUID ids;
    KVXToolkit::KVXXMLSerializer serializer(&ids);
    serializer.attach(&out);
    section.serializeXML(serializer, KVXToolkit::kKVXXMLDescriptor);
    serializer.releaseStream();
    std::string text(reinterpret_cast<const char*>(out.buffer()), out.bytes());
    static const std::regex renamed("(Resource [^>]*?href|Properties id)=\"[^\"]*\"");
    return std::regex_replace(text, renamed, "$1=\"\"");
}

inline std::string objectDefinitionOf(KVXApplicationFramework::KVXAppSection& section)
{
    try {
        KVXCore::KVXPointer<KVXToolkit::KVXObjectDefinition> definition(section.getObjectDefinition());
        if (!definition)
            return "no object definition";
        std::string out = "object definition " + std::to_string(definition->version()) + " sets " +
                          std::to_string(definition->propertySets().size()) + " instances " +
                          std::to_string(definition->instances().size()) + " objects";
        KVXCore::KVXPointer<KVXToolkit::KVXObjectDefinition::Objects::ConstIterator> objects(
            definition->objects().constIterator());
        for (; objects && objects->valid(); objects->next())
            out += " " + escaped(KVXCore::KVXString(objects->key()));
        return out;
    } catch (const KVXCore::KVXException& e) {
        return messageOf(e);
    }
}

// A section of a kind that reads no descriptor (a type nobody registered)
// keeps what its manifest entry lists of each resource: role, MIME type and
// bytes; the object ids a save gives its resources do not come back.
inline void describeSection(KVXToolkit::KVXSection& section, std::vector<std::string>& out)
{
    out.push_back("section " + escaped(section.type()) + " source " + escaped(section.source().provider()) + " " +
                  escaped(section.source().href()) + " " + escaped(section.source().objectId()));
    const bool readsDescriptor = dynamic_cast<KVXToolkit::KVXSectionDescriptorReader*>(&section) != nullptr;
    if (readsDescriptor)
        out.push_back(descriptorOf(section));
    KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceKVIterator> all(section.allResourcesByRole());
    for (; all && all->valid(); all->next()) {
        KVXToolkit::KVXResource* resource = all->value();
        if (resource->role() == KVXToolkit::KVXResourceRole::kDescriptor)
            continue;
        const std::string name = readsDescriptor ? escaped(resource->objectId())
                                                 : escaped(resource->role()) + " " + escaped(resource->mimeType());
        out.push_back("resource " + name + " " + bytesOf(resource->getInputStream(false)));
    }
}

inline std::vector<std::string> snapshot(KVXHost::HostDocument& document)
{
    std::vector<std::string> out;
    for (KVXApplicationFramework::KVXAppGlobalSection* global : document.globalSections())
        describeSection(*global->toolkitSection(), out);
    for (KVXApplicationFramework::KVXAppSection* section : document.sections()) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        out.push_back("title " + escaped(toolkit->title()));
        describeSection(*toolkit, out);
        out.push_back(objectDefinitionOf(*section));
    }
    if (KVXToolkit::KVXManifest* manifest = document.manifest())
        if (KVXToolkit::KVXContentManager* contents = manifest->contentManager())
            for (KVXToolkit::KVXContent* content : contents->contents())
                out.push_back("content " + escaped(content->contentId()) + " " + bytesOf(content->getInputStream()));
    return out;
}

} // namespace KVXTestSnapshot

#endif
