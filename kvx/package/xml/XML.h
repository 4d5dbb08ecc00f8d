#ifndef KVX_PACKAGE_XML_H
#define KVX_PACKAGE_XML_H

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/strings/String.h"
#include "kvx/package/utility/SparseText.h"

#include <cstring>
#include <utility>
#include <vector>

namespace KVXToolkit {

class KVXXMLSerializer;
class KVXXMLBuildable;

// The document form a serializeXML call writes, and the section kind it is in.
enum KVXXMLFlags : uint32_t {
    kKVXXMLSheet = 0x1,
    kKVXXMLModel = 0x2,
    kKVXXMLData = 0x8,
    kKVXXMLManifest = 0x10,
    kKVXXMLPresentation = 0x20,
    kKVXXMLDescriptor = 0x40,
    kKVXXMLObjectDefinition = 0x80,
    kKVXXMLContent = 0x100,
    kKVXXMLSectionContent = 0x200,
    kKVXXMLElementStarted = 0x10000,
};

// The parser's attribute array: name, value, name, value, ..., null name.
typedef const char** KVXXMLAttributes;

// An object filled from the attributes of its element.
class KVXXMLBuildable : public virtual KVXCore::KVXCoreMemory {
public:
    // An attribute that names other elements, kept for the document's owner
    // to resolve once it has read them: the kind of reference the element
    // gives the attribute, and the attribute's value unsplit.
    struct tUnresolved {
        int32_t kind;
        KVXCore::KVXString text;
    };
    typedef std::vector<tUnresolved> tUnresolvedList;

    ~KVXXMLBuildable() override = default;
    // The form of the content elements; nothing for everything else.
    virtual void parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved);
    virtual void parseAttributeList(KVXXMLAttributes attributes) = 0;
};

class KVXXMLNamespace : public virtual KVXCore::KVXCoreMemory {
public:
    KVXXMLNamespace() = default;
    KVXXMLNamespace(const KVXXMLNamespace& other) = default;
    // Both parts must be given, and the prefix may not be one of the system's own.
    KVXXMLNamespace(const KVXCore::KVXString& prefix, const KVXCore::KVXString& uri);
    ~KVXXMLNamespace() override = default;
    KVXXMLNamespace& operator=(const KVXXMLNamespace& other) = default;

    virtual const KVXCore::KVXString& prefix() const { return _prefix; }
    virtual const KVXCore::KVXString& uri() const { return _uri; }

private:
    KVXCore::KVXString _prefix;
    KVXCore::KVXString _uri;
};

// An object that writes itself through the serializer under a flags word.
class KVXXMLSerializable : public virtual KVXCore::KVXCoreMemory {
public:
    explicit KVXXMLSerializable(const KVXCore::KVXString& defaultPrefix = KVXCore::KVXString())
        : _defaultPrefix(defaultPrefix)
    {
    }
    KVXXMLSerializable(const KVXXMLSerializable& other) = default;
    KVXXMLSerializable& operator=(const KVXXMLSerializable& other) = default;
    ~KVXXMLSerializable() override = default;

    virtual void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) = 0;
    // "rIrez:", "zArezi:" or "Data:" for the section kinds, else the default
    // prefix when one is set, else "kvx:".
    virtual KVXCore::KVXString namespacePrefix(uint32_t flags) const;
    virtual void setDefaultNamespace(const KVXCore::KVXString& prefix);
    // Refused unless a class declares extra namespaces on its element.
    virtual const KVXXMLNamespace& addNamespace(const KVXCore::KVXString& prefix, const KVXCore::KVXString& uri);

    const KVXCore::KVXString& defaultNamespace() const { return _defaultPrefix; }

private:
    // Nearly every object writes with the prefix of its kind.
    KVXSparseText _defaultPrefix;
};

// Receives the parser's events.
class KVXXMLCallback : public virtual KVXCore::KVXCoreMemory {
public:
    KVXXMLCallback() = default;
    ~KVXXMLCallback() override;

    virtual void onStartElement(const char* name, KVXXMLAttributes attributes) = 0;
    virtual void onEndElement(const char* name) = 0;
    virtual void onStartNamespace(const char* prefix, const char* uri) = 0;
    virtual void onEndNamespace(const char* prefix) = 0;
    virtual void onCharacterData(const char* data, int count) = 0;

    // A stream the document is read through (its source is set by the parse
    // driver); a previously owned one is deleted.
    void setStreamFilter(KVXCore::KVXBufferInputStream* filter, bool ownsFilter);
    KVXCore::KVXBufferInputStream* streamFilter() const { return _filter; }
    int depth() const { return _depth; }

private:
    KVXXMLCallback(const KVXXMLCallback&) = delete;
    KVXXMLCallback& operator=(const KVXXMLCallback&) = delete;

    // The depth between the pointer and the flag, so that a reader's own
    // small fields follow the flag without a gap.
    KVXCore::KVXBufferInputStream* _filter = nullptr;

protected:
    int _depth = 0;

private:
    bool _ownsFilter = false;
};

// A buildable without data.
class KVXDependency : public KVXXMLBuildable {
public:
    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
};

// The namespace prefixes that attribute and element readers strip.
enum KVXXMLPrefixes : unsigned {
    kKVXPrefixKVX = 0x1,
    kKVXPrefixDEvaziz = 0x2,
    kKVXPrefixRIrez = 0x4,
    kKVXPrefixZArezi = 0x8,
    kKVXPrefixesAll = 0xF,
};

// The name behind one leading prefix of the given set ("kvx:", "dEvaziz:",
// "rIrez:", "zArezi:", tested in that order); the name itself otherwise.
const char* KVXXMLStripPrefix(const char* name, unsigned prefixes = kKVXPrefixesAll);

// True when the name is the literal exactly, reading no byte past a
// shorter name's end. Readers that switch on a name's first unit test
// the one or two names it could be with this.
template <size_t N>
bool KVXXMLIsName(const char* name, const char (&literal)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (name[i] != literal[i])
            return false;
    return true;
}

// Raises "No attributes provided" for a missing list.
void KVXXMLRequireAttributes(KVXXMLAttributes attributes, const char* function);

// The system's reading of a boolean: true when the text begins with 1, T, Y, t or y.
bool KVXXMLIsTrue(const char* value);

// Calls take(index, value) for the first occurrence of each of the names
// (after the prefixes are stripped); later occurrences and other names are ignored.
template <typename Take>
void KVXXMLReadAttributes(KVXXMLAttributes attributes, unsigned prefixes, const char* const* names, size_t count,
                          Take take)
{
    uint32_t seen = 0;
    for (size_t i = 0; attributes[i]; i += 2) {
        // Readers that strip nothing skip the call per attribute.
        const char* name = prefixes ? KVXXMLStripPrefix(attributes[i], prefixes) : attributes[i];
        for (size_t k = 0; k < count && k < 32; ++k) {
            if (name[0] == names[k][0] && std::strcmp(name, names[k]) == 0) {
                if (seen & (1u << k))
                    break;
                seen |= 1u << k;
                take(k, attributes[i + 1] ? attributes[i + 1] : "");
                break;
            }
        }
    }
}

// Up to count blank-separated numbers; values the text does not hold are 0.
void KVXXMLParseDoubles(const char* text, double* values, size_t count);
// Up to count blank-separated decimal integers, each reduced to its low 32
// bits; values the text does not hold are 0.
void KVXXMLParseIntegers(const char* text, int32_t* values, size_t count);

} // namespace KVXToolkit

#endif
