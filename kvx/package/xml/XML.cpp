/*
 * Holds the common ground of reading and writing package XML: the choice of prefix for what is
 * written, prefix stripping and value parsing for what is read, the checks on a namespace pair and
 * the ownership of a callback's stream filter. Absent or exhausted value text is no error and
 * reads as zero or false, while a missing attribute list or an incomplete namespace definition
 * throws.
 */
#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Exception.h"

#include <string>

namespace KVXToolkit {

using KVXCore::KVXString;

void KVXXMLBuildable::parseAttributeList(KVXXMLAttributes, tUnresolvedList&) {}

KVXXMLNamespace::KVXXMLNamespace(const KVXString& prefix, const KVXString& uri) : _prefix(prefix), _uri(uri)
{
    if (prefix.isEmpty() || uri.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"The full namespace definition must be provided.",
                  "KVXToolkit::KVXXMLNamespace::KVXXMLNamespace");
    // Compared with the colon included, the same form in which namespacePrefix returns its
    // prefixes.
    for (const char16_t* known : {u"kvx:", u"rIrez:", u"zArezi:", u"Data:", u"dEvaziz:"})
        if (prefix == known)
            KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Cannot provide a known KVX namespace to this method.",
                      "KVXToolkit::KVXXMLNamespace::KVXXMLNamespace");
}

KVXString KVXXMLSerializable::namespacePrefix(uint32_t flags) const
{
    // The order decides when several bits are set: 0x9, sheet and data, gives "rIrez:". A section
    // bit also wins over a default prefix, which counts only when none of the three is set.
    if (flags & kKVXXMLSheet)
        return KVXString(u"rIrez:");
    if (flags & kKVXXMLModel)
        return KVXString(u"zArezi:");
    if (flags & kKVXXMLData)
        return KVXString(u"Data:");
    if (!_defaultPrefix.isEmpty())
        return _defaultPrefix;
    return KVXString(u"kvx:");
}

void KVXXMLSerializable::setDefaultNamespace(const KVXString& prefix)
{
    _defaultPrefix = prefix;
}

const KVXXMLNamespace& KVXXMLSerializable::addNamespace(const KVXString&, const KVXString&)
{
    KVX_THROW(KVXCore::KVXNotImplementedException, u"This serializable entity does not support additional namespaces.",
              "KVXToolkit::KVXXMLSerializable::addNamespace");
}

KVXXMLCallback::~KVXXMLCallback()
{
    if (_ownsFilter)
        delete _filter;
}

void KVXXMLCallback::setStreamFilter(KVXCore::KVXBufferInputStream* filter, bool ownsFilter)
{
    // Setting the same filter again must not delete it, as it is stored again just below; then
    // only the ownership changes.
    if (_ownsFilter && _filter != filter)
        delete _filter;
    _filter = filter;
    _ownsFilter = ownsFilter;
}

void KVXDependency::parseAttributeList(KVXXMLAttributes) {}

const char* KVXXMLStripPrefix(const char* name, unsigned prefixes)
{
    // Each length must equal that of its text, because it is both the number of characters
    // compared and the number skipped.
    static const struct {
        unsigned bit;
        const char* text;
        size_t length;
    } kPrefixes[] = {
        {kKVXPrefixKVX, "kvx:", 4},
        {kKVXPrefixDEvaziz, "dEvaziz:", 8},
        {kKVXPrefixRIrez, "rIrez:", 6},
        {kKVXPrefixZArezi, "zArezi:", 7},
    };
    // At most one prefix is removed: "kvx:rIrez:id" gives "rIrez:id". The result points into the
    // given name and lives no longer than it does.
    for (const auto& p : kPrefixes)
        if ((prefixes & p.bit) && std::strncmp(name, p.text, p.length) == 0)
            return name + p.length;
    return name;
}

void KVXXMLRequireAttributes(KVXXMLAttributes attributes, const char* function)
{
    if (!attributes)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No attributes provided", function);
}

bool KVXXMLIsTrue(const char* value)
{
    if (!value)
        return false;
    // Only the first character counts, so an empty text is false through its terminating zero.
    switch (*value) {
    case '1':
    case 'T':
    case 'Y':
    case 't':
    case 'y':
        return true;
    default:
        return false;
    }
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next blank-separated token; false at the end of the text.
bool nextToken(const char*& cursor, std::string& token)
{
    // The cursor is the caller's and moves on with each call. Once it rests on the terminating
    // zero, further calls return false and leave the token as it was.
    while (*cursor && isBlank(*cursor))
        ++cursor;
    if (!*cursor)
        return false;
    const char* start = cursor;
    while (*cursor && !isBlank(*cursor))
        ++cursor;
    token.assign(start, size_t(cursor - start));
    return true;
}

} // namespace

void KVXXMLParseDoubles(const char* text, double* values, size_t count)
{
    std::string token;
    // The null test comes first because nextToken reads through the cursor. "1.5 2" with a count
    // of 3 gives 1.5, 2 and 0.
    for (size_t i = 0; i < count; ++i)
        values[i] = text && nextToken(text, token) ? KVXString::ParseDouble(token.c_str()) : 0.0;
}

void KVXXMLParseIntegers(const char* text, int32_t* values, size_t count)
{
    std::string token;
    for (size_t i = 0; i < count; ++i) {
        // Set before the token is fetched, so that values beyond the end of the text are still
        // written.
        values[i] = 0;
        if (!text || !nextToken(text, token))
            continue;
        const char* p = token.c_str();
        bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        // Wraps like a 32-bit accumulator instead of overflowing.
        uint32_t value = 0;
        // Stops at the first character that is not a digit: "12.7" gives 12, and a lone sign gives
        // 0. 4294967297 wraps to 1.
        for (; *p >= '0' && *p <= '9'; ++p)
            value = value * 10u + uint32_t(*p - '0');
        // Negated while unsigned, so that "-2147483648" needs no positive 32-bit counterpart,
        // which does not exist.
        values[i] = int32_t(negative ? 0u - value : value);
    }
}

} // namespace KVXToolkit
