// Reads arbitrary bytes as an object-definition document into a model behind
// a filter, writes back every object and instance it kept, and reads that
// again: what the system writes must always parse.
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/reader/ObjectDefinitionReader.h"
#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"

#include <cstdint>
#include <cstdlib>

using namespace KVXToolkit;

namespace {

template <typename List>
void writeAll(KVXXMLSerializer& serializer, const char16_t* element, const List& list)
{
    // The element is started and ended even when the list is empty or gives no iterator, so both
    // lists pass through the same calls.
    serializer.startElement(element);
    typename List::ConstIterator* it = list.constIterator();
    for (; it && it->valid(); it->next())
        it->value()->serializeXML(serializer, kKVXXMLObjectDefinition);
    // The iterator is the caller's to free, and deleting a null one does nothing.
    delete it;
    serializer.endElement();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KVXObjectDefinitionReader filter(nullptr, KVXObjectDefinitionReader::kProvideAll);
    KVXObjectDefinition model(nullptr);
    model.setFilter(&filter);
    KVXCore::KVXBufferInputStream in(data, size);
    // A parse that raises does not end the run: whatever the model took in before the error is
    // still written out and must still read back.
    try {
        KVXXMLParseDocument(in, model);
    } catch (const KVXCore::KVXException&) {
    }

    KVXCore::KVXUUID ids;
    KVXCore::KVXBufferOutputStream out(16384, 0);
    KVXXMLSerializer serializer(&ids);
    serializer.attach(&out);
    serializer.startElement(u"ObjectDefinition");
    writeAll(serializer, u"Objects", model.objects());
    writeAll(serializer, u"Instances", model.instances());
    serializer.endElement();
    serializer.releaseStream();

    // This model gets no filter, so the second read takes the written document without one.
    KVXObjectDefinition again(nullptr);
    KVXCore::KVXBufferInputStream written(out.buffer(), out.bytes());
    try {
        KVXXMLParseDocument(written, again);
    } catch (const KVXCore::KVXException&) {
        std::abort();
    }
    // The counts need not agree: with 3 objects written, 2 read back pass and 4 abort. Instances
    // are written and parsed again but not counted.
    if (again.objects().size() > model.objects().size())
        std::abort();
    return 0;
}
