// Loads outside bytes as two content documents (split at the first "\n--\n"),
// each into a content of its own: a document that does not load leaves its
// content empty; one that loads writes a document that loads again and
// writes the same bytes. Then merges the second into the first: a merge that
// fails leaves the first as it was, one that succeeds writes a document that
// loads again.
#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace KVXToolkit;
using KVXCore::KVXString;

class Entries : public KVXPackageReader {
public:
    std::string a, b;
    KVXCore::KVXInputStream* extract(const KVXString& href, bool) override
    {
        const std::string& bytes = href == u"A.content.xml" ? a : b;
        return new KVXCore::KVXBufferInputStream(bytes.data(), bytes.size());
    }
};

std::string written(KVXContent& content)
{
    KVXCore::KVXUUID ids;
    KVXCore::KVXBufferOutputStream out(4096, 0);
    KVXXMLSerializer serializer(&ids);
    serializer.attach(&out);
    content.serializeXML(serializer, kKVXXMLContent);
    serializer.releaseStream();
    return std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes());
}

size_t held(const KVXContent& c)
{
    return c.classes().size() + c.features().size() + c.entities().size() + c.objects().size() +
           c.groups().size() + c.sharedPropertySets().size();
}

bool load(KVXContent& content, uint32_t mask)
{
    try {
        content.load(nullptr, mask);
        return true;
    } catch (const KVXCore::KVXException&) {
        if (content.isLoaded() || held(content) != 0)
            std::abort();
        return false;
    }
}

// What was written loads again, and writes the same bytes unless the
// source had elements replaced under a taken id (what referred into those
// is not written with them).
void mustRoundTrip(const std::string& document, bool exact)
{
    Entries again;
    again.a = document;
    KVXContentManager manager(&again);
    KVXContent* content = manager.insertContent(new KVXContent(&again, u"A"));
    if (!load(*content, KVXContentReader::kProvideAll))
        std::abort();
    if (exact && written(*content) != document) {
        if (std::getenv("KVX_FUZZ_SHOW"))
            std::fprintf(stderr, "FIRST\n%s\nSECOND\n%s\n", document.c_str(), written(*content).c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool keepExisting = data[0] & 1;
    const uint32_t mask = data[0] & 2 ? KVXContentReader::kProvideAll : (data[0] >> 2) | 0xF00u;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    Entries entries;
    const size_t split = input.find("\n--\n");
    entries.a = input.substr(0, split);
    entries.b = split == std::string::npos ? std::string() : input.substr(split + 4);

    KVXContentManager manager(&entries);
    KVXContent* a = manager.insertContent(new KVXContent(&entries, u"A"));
    KVXContent* b = manager.insertContent(new KVXContent(&entries, u"B"));
    const bool aLoaded = load(*a, mask);
    const bool bLoaded = load(*b, KVXContentReader::kProvideAll);
    if (aLoaded) {
        const std::string document = written(*a);
        mustRoundTrip(document, a->replacedElements().empty());
    }
    if (!aLoaded || !bLoaded)
        return 0;
    const std::string before = written(*a);
    try {
        a->mergeContent(b, keepExisting);
    } catch (const KVXCore::KVXException&) {
        if (written(*a) != before)
            std::abort();
        return 0;
    }
    mustRoundTrip(written(*a), a->replacedElements().empty() && b->replacedElements().empty());
    return 0;
}
