// Feeds outside bytes to the section descriptor readers of every kind: the
// bare readers, and the sections that read their own descriptor (retrying
// through the duplicate-attribute filter as a loading section does). What a
// section has read must write out as a descriptor that reads again.
#include "kvx/package/sections/DataSection.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/sections/SectionBuilder.h"
#include "kvx/package/sections/SectionFactory.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/reader/DuplicateAttributeFilter.h"
#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace KVXToolkit;

namespace {

// Hands every start tag's attributes to the section builder, as the manifest
// reader does for its "Section" elements.
class BuildingCallback : public KVXXMLCallback {
public:
    explicit BuildingCallback(KVXSectionBuilder& builder) : _builder(builder) {}
    void onStartElement(const char*, KVXXMLAttributes attributes) override
    {
        std::unique_ptr<KVXSection> section(_builder.build(attributes, nullptr));
    }
    void onEndElement(const char*) override {}
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

private:
    KVXSectionBuilder& _builder;
};

template <typename Reader>
void readBare(const uint8_t* data, size_t size, uint32_t mask)
{
    Reader reader(nullptr, mask);
    KVXCore::KVXBufferInputStream in(data, size);
    try {
        KVXXMLParseDocument(in, reader);
    } catch (const KVXCore::KVXException&) {
    }
}

void read(KVXSection& section, KVXSectionDescriptorReader& reader, const uint8_t* data, size_t size)
{
    KVXCore::KVXBufferInputStream in(data, size);
    section.readDescriptor(reader, in);
}

std::string descriptorOf(KVXSection& section)
{
    KVXCore::KVXUUID ids;
    KVXCore::KVXBufferOutputStream out(4096, 0);
    KVXXMLSerializer serializer(&ids);
    serializer.attach(&out);
    section.serializeXML(serializer, kKVXXMLDescriptor);
    serializer.releaseStream();
    return std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes());
}

template <typename Kind>
void readSection(const uint8_t* data, size_t size)
{
    Kind section(u"s", u"", nullptr);
    try {
        read(section, section, data, size);
    } catch (const KVXCore::KVXIOException& e) {
        if (std::u16string(e.message()).find(u"duplicate attribute") == std::u16string::npos)
            return;
        section.setStreamFilter(new KVXDuplicateAttributeFilter, true);
        try {
            read(section, section, data, size);
        } catch (const KVXCore::KVXException&) {
            return;
        }
    } catch (const KVXCore::KVXException&) {
        return;
    }
    // What was read writes out as a document the same kind reads again.
    std::string written = descriptorOf(section);
    Kind again(u"s", u"", nullptr);
    try {
        read(again, again, reinterpret_cast<const uint8_t*>(written.data()), written.size());
    } catch (const KVXCore::KVXException&) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readBare<KVXEPlotSectionDescriptorReader>(data, size, 0xFFFF);
    readBare<KVXZAreziSectionDescriptorReader>(data, size, 0xFFFF);
    readBare<KVXDataSectionDescriptorReader>(data, size, 0xFFF);
    readBare<KVXGlobalSectionDescriptorReader>(data, size, 0xFFF);

    readSection<KVXEPlotSection>(data, size);
    readSection<KVXZAreziSection>(data, size);
    readSection<KVXDataSection>(data, size);
    readSection<KVXEPlotGlobalSection>(data, size);
    readSection<KVXZAreziGlobalSection>(data, size);

    KVXSectionBuilder builder;
    KVXAddSectionFactories(builder);
    BuildingCallback building(builder);
    KVXCore::KVXBufferInputStream in(data, size);
    try {
        KVXXMLParseDocument(in, building);
    } catch (const KVXCore::KVXException&) {
    }
    return 0;
}
