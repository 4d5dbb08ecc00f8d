// Reads outside bytes as content elements, links what they name (cycles
// and all), runs every lookup on every element, and writes each element
// back: what is written must parse again.
#include "tests/content/ContentElementReader.h"

#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace KVXToolkit;

class Ignoring : public KVXXMLCallback {
public:
    void onStartElement(const char*, KVXXMLAttributes) override {}
    void onEndElement(const char*) override {}
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}
};

KVXCore::KVXUUID& ids()
{
    static KVXCore::KVXUUID provider;
    return provider;
}

// Writes inside a root of its own; false when the writer raised.
bool write(const std::function<void(KVXXMLSerializer&)>& body, std::string& out)
{
    KVXCore::KVXBufferOutputStream stream(4096, 0);
    KVXXMLSerializer serializer(&ids());
    serializer.attach(&stream);
    try {
        serializer.startElement(u"Root");
        body(serializer);
        serializer.endElement();
    } catch (const KVXCore::KVXException&) {
        return false;
    }
    serializer.releaseStream();
    out.assign(reinterpret_cast<const char*>(stream.buffer()), stream.bytes());
    return true;
}

void mustParse(const std::string& document)
{
    KVXCore::KVXBufferInputStream in(document.data(), document.size());
    Ignoring ignoring;
    try {
        KVXXMLParseDocument(in, ignoring);
    } catch (const KVXCore::KVXException&) {
        std::abort();
    }
}

void lookUp(KVXPropertySet* set, bool allSets)
{
    const KVXCore::KVXString name(u"n"), category(u"c");
    delete set->getAllProperties(false);
    delete set->getAllProperties(true);
    delete set->getProperties(category, false);
    set->findProperty(name, category, false);
    set->findProperty(name, category, true);
    for (int kind = 0; kind < 4; ++kind)
        set->getPropertySet(name, kind);
    if (auto* element = dynamic_cast<KVXContentElement*>(set)) {
        element->findPropertySet(name, KVXPropertySet::kKeySetId);
        delete element->getPropertiesBySetId(name);
        element->findPropertyBySchemaId(name, name, category);
    }
    if (allSets) {
        try {
            delete set->getAllPropertySets(true);
        } catch (const KVXCore::KVXMemoryException&) {
            // Paths that multiply past the bound are refused, not listed.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KVXElementReader reader;
    KVXCore::KVXBufferInputStream document(data, size);
    try {
        KVXXMLParseDocument(document, reader);
    } catch (const KVXCore::KVXException&) {
        // A bad document is reported; what was read so far is still linked and used.
    }
    reader.resolve();
    size_t listed = 0;
    for (KVXPropertySet* set : reader.all)
        lookUp(set, ++listed <= 8);
    std::string out;
    for (KVXPropertySet* set : reader.topLevel) {
        if (write([&](KVXXMLSerializer& s) { set->serializer().serializeXML(s, kKVXXMLContent); }, out))
            mustParse(out);
    }
    for (auto& instance : reader.instances) {
        if (write([&](KVXXMLSerializer& s) { instance->serializeXML(s, kKVXXMLSectionContent); }, out))
            mustParse(out);
    }
    return 0;
}
