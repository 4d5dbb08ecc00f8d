// Feeds outside bytes through the duplicate-attribute filter into expat, the
// way a descriptor is read again after a duplicate-attribute error.
#include "kvx/package/reader/DuplicateAttributeFilter.h"
#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/base/Exception.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Touches every event's data, so that a bad pointer from the parser shows.
class Touching : public KVXToolkit::KVXXMLCallback {
public:
    size_t sum = 0;
    void onStartElement(const char* name, KVXToolkit::KVXXMLAttributes attributes) override
    {
        sum += std::strlen(name);
        for (size_t i = 0; attributes[i]; i += 2)
            sum += std::strlen(attributes[i]) + std::strlen(attributes[i + 1]);
    }
    void onEndElement(const char* name) override { sum += std::strlen(name); }
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char* data, int count) override { sum += count > 0 && data[0] ? 1 : 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The filter changes byte values only, never the count, and only to blanks.
    std::vector<uint8_t> filtered(data, data + size);
    KVXToolkit::KVXDuplicateAttributeFilter::Filter(filtered.data(), filtered.size());
    for (size_t i = 0; i < size; ++i)
        if (filtered[i] != data[i] && filtered[i] != ' ')
            std::abort();

    KVXCore::KVXBufferInputStream document(data, size);
    Touching callback;
    callback.setStreamFilter(new KVXToolkit::KVXDuplicateAttributeFilter, true);
    try {
        KVXToolkit::KVXXMLParseDocument(document, callback);
    } catch (const KVXCore::KVXException&) {
        // A bad document is reported, which is all that is asked.
    }
    return 0;
}
