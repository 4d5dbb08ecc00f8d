// Reads outside bytes through the content reader and the section-content
// resource reader, each with a filter, under a mask taken from the first
// byte; then reads a good document with the same readers, which must see
// all of it whatever the bad one left behind, and writes back what was kept.
#include "tests/content/RecordingReaders.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"

#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"

#include <cstdlib>
#include <string>

namespace {

using namespace KVXToolkit;

// The reader below must log exactly five lines for this document, so a change to its elements
// needs the count passed to mustRead changed with it.
const char kGoodContent[] = "<Content version=\"1\"><Classes><Class id=\"c\"><Properties label=\"s\"/></Class>"
                            "</Classes></Content>";
const char kGoodResource[] = "<SectionContent><Instances><Instance id=\"i\"/></Instances></SectionContent>";
// The references "o" and "f" name the object and the feature that are added to the content further
// down; the two instances are what the last count there expects.
const char kDrawnResource[] = "<SectionContent><Instances><Instance id=\"i\" renderableRef=\"o\"/>"
                              "<Instance id=\"j\" renderableRef=\"f\"/></Instances></SectionContent>";

// False means the parser or the callback raised a KVXException; the callback then keeps whatever
// it took in before that point. Any other exception goes through and ends the run.
bool parse(const void* bytes, size_t size, KVXXMLCallback& callback)
{
    KVXCore::KVXBufferInputStream in(bytes, size);
    try {
        KVXXMLParseDocument(in, callback);
        return true;
    } catch (const KVXCore::KVXException&) {
        return false;
    }
}

// The log is taken by reference because its size counts only after the parse has filled it. The
// caller clears it first, or lines left from an earlier document would be counted too.
void mustRead(const char* document, KVXXMLCallback& callback, size_t lines, const std::vector<std::string>& log)
{
    if (!parse(document, std::strlen(document), callback) || log.size() != lines)
        std::abort();
}

// The casts are tried in turn and the first that fits names the section element to write around
// the element.
const char16_t* sectionOf(KVXPropertySet* element)
{
    if (dynamic_cast<KVXClass*>(element))
        return u"Classes";
    if (dynamic_cast<KVXFeature*>(element))
        return u"Features";
    if (dynamic_cast<KVXEntity*>(element))
        return u"Entities";
    if (dynamic_cast<KVXObject*>(element))
        return u"Objects";
    if (dynamic_cast<KVXGroup*>(element))
        return u"Groups";
    // Whatever none of the casts recognised is written as a shared property set.
    return u"SharedProperties";
}

// What the reader kept writes out as a document that parses again.
void writeBack(KVXRecordingContentReader& reader)
{
    KVXCore::KVXUUID ids;
    KVXCore::KVXBufferOutputStream stream(4096, 0);
    KVXXMLSerializer serializer(&ids);
    serializer.attach(&stream);
    try {
        serializer.startElement(u"Content", u"kvx:");
        for (auto& element : reader.kept) {
            auto* object = dynamic_cast<KVXObject*>(element.get());
            // An object that has a parent gets no section of its own here; only parentless objects
            // start one.
            if (object && object->parent())
                continue;
            // Each element is wrapped in its own section, so two kept classes give two Classes
            // sections in the one document.
            serializer.startElement(sectionOf(element.get()), u"kvx:");
            element->serializeXML(serializer, kKVXXMLContent);
            serializer.endElement();
        }
        serializer.endElement();
    } catch (const KVXCore::KVXException&) {
        return; // an object without its entity, for one
    }
    // Reached only when the whole document was written, since a raise returns above with the root
    // still open and nothing worth parsing.
    serializer.releaseStream();
    KVXRecordingContentReader again;
    // Only parsing is demanded: how many elements the second reader keeps is not compared with the
    // first.
    if (!parse(stream.buffer(), stream.bytes(), again))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Bits 0 to 5 go into the mask as they are, bit 6 adds 0xf00 and bit 7 turns the filter on. A
    // first byte of 0xC1 gives the mask 0xf01 with the filter.
    const uint32_t mask = (data[0] & 0x3f) | (data[0] & 0x40 ? 0xf00u : 0u);
    const bool filtered = (data[0] & 0x80) != 0;
    // The option byte is not part of the document, so an input of one byte makes the readers parse
    // an empty one.
    ++data;
    --size;

    KVXRecordingContentReader filter(false, "filter:");
    KVXRecordingContentReader reader;
    reader.begin(mask, filtered ? &filter : nullptr);
    // The result is ignored because most inputs are expected to fail; what matters is the state
    // the reader is left in.
    parse(data, size, reader);
    writeBack(reader);
    reader.log.clear();
    // Starts over without the mask and filter taken from the input, so the expected line count
    // does not depend on the option byte.
    reader.begin();
    mustRead(kGoodContent, reader, 5, reader.log);

    KVXRecordingResourceReader resourceFilter(false, "filter:");
    KVXRecordingResourceReader resources;
    // The filter is not taken off before the good document is read, and the count must still come
    // to two with it.
    if (filtered)
        resources.setFilter(&resourceFilter);
    resources.setResourceObjectID(u"R");
    parse(data, size, resources);
    resources.log.clear();
    resources.setResourceObjectID(u"S");
    mustRead(kGoodResource, resources, 2, resources.log);

    // Into a content, whose instances draw what it holds.
    KVXContentManager manager;
    KVXContent& content = *manager.addContent(u"C");
    content.addObject(content.addEntity(nullptr, u"e"), nullptr, u"o");
    content.addFeature(nullptr, u"f");
    // The content is itself the resource reader, so parsing through this reference puts the
    // instances straight into it.
    KVXContentResourceReader& asReader = content;
    asReader.setResourceObjectID(u"R");
    // Whatever the outside bytes yield is filed under R, even when the parse stops halfway; the
    // good document then goes in under S.
    parse(data, size, asReader);
    asReader.setResourceObjectID(u"S");
    if (!parse(kDrawnResource, std::strlen(kDrawnResource), asReader) || !content.isResourceLoaded(u"S"))
        std::abort();
    // Once R is unloaded only the two instances of S may remain. A third would be one left over
    // from R, and fewer would mean the unload took some of S.
    content.unloadResource(u"R");
    if (content.instances().size() != 2)
        std::abort();
    return 0;
}
