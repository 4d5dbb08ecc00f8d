#include "kvx/package/reader/DuplicateAttributeFilter.h"

#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/containers/SkipList.h"
#include "kvxcore/strings/String.h"

#include <cstring>
#include <vector>

namespace KVXToolkit {

namespace {

// The names met in the current tag, compared byte for byte (each byte
// widened to one unit, so no two different names can meet).
class SeenNames {
public:
    // False when the name was there already.
    bool add(const uint8_t* name, size_t length)
    {
        _units.assign(name, name + length);
        _units.push_back(0);
        return _names.insert(KVXCore::KVXString(_units.data()), true, false);
    }
    void clear()
    {
        if (_names.size())
            _names.clear();
    }

private:
    std::vector<KVXCore::KVXWChar> _units;
    KVXCore::KVXStringKeySkipList<bool> _names;
};

} // namespace

void KVXDuplicateAttributeFilter::Filter(uint8_t* bytes, size_t count)
{
    SeenNames seen;
    bool inTag = false;
    bool blanking = false;
    bool started = false; // a name candidate has started
    bool ended = false;   // ... and a blank has ended it
    size_t start = 0;
    for (size_t k = 0; k < count; ++k) {
        uint8_t c = bytes[k];
        if (!inTag) {
            if (c == '<') {
                inTag = true;
                started = ended = false;
            }
            continue;
        }
        switch (c) {
        case ' ':
            if (blanking)
                blanking = false;
            else if (started)
                ended = true;
            break;
        case '=':
            if (!started || ended)
                break;
            if (!seen.add(bytes + start, k - start)) {
                std::memset(bytes + start, ' ', k - start + 1);
                blanking = true;
            }
            started = ended = false;
            break;
        case '>':
            seen.clear();
            inTag = false;
            blanking = false;
            break;
        default:
            if (blanking) {
                // Keeping the slash of "/>" keeps an empty element empty;
                // without it the retried document would not parse either.
                if (!(c == '/' && k + 1 < count && bytes[k + 1] == '>'))
                    bytes[k] = ' ';
            } else if (!started || ended) {
                started = true;
                ended = false;
                start = k;
            }
            break;
        }
    }
}

size_t KVXDuplicateAttributeFilter::read(void* buffer, size_t count)
{
    size_t n = KVXBufferInputStream::read(buffer, count);
    if (n)
        Filter(static_cast<uint8_t*>(buffer), n);
    return n;
}

void KVXReadRepairingDuplicateAttributes(KVXXMLCallback* callback, const std::function<void()>& read)
{
    try {
        read();
    } catch (const KVXCore::KVXIOException& e) {
        const KVXCore::KVXWChar* message = e.message();
        if (!callback || !message || KVXCore::KVXString::Find(message, u"duplicate attribute", 0, false) < 0)
            throw KVXCore::KVXIOException(e);
        callback->setStreamFilter(new KVXDuplicateAttributeFilter(), true);
        read();
    }
}

} // namespace KVXToolkit
