/*
 * Keeps section factories sorted by type and turns the attributes of a manifest entry into a
 * section. addFactory and findFactory share one binary search, and build tries the factory of the
 * previous call before it searches. The builder owns the factories it holds, while a replaced one
 * goes back to the caller. A type without a factory goes to one default factory shared by all
 * builders.
 */
#include "kvx/package/sections/SectionBuilder.h"

#include "kvxcore/base/Exception.h"

#include <algorithm>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXSectionBuilder::KVXSectionBuilder() = default;

KVXSectionBuilder::~KVXSectionBuilder()
{
    for (KVXSection::Factory* factory : _factories)
        delete factory;
}

KVXSection::Factory& KVXSectionBuilder::DefaultFactory()
{
    static KVXSection::Factory factory{KVXString()};
    return factory;
}

std::vector<KVXSection::Factory*>::iterator KVXSectionBuilder::_lowerBound(const KVXString& type)
{
    return std::lower_bound(_factories.begin(), _factories.end(), type,
                            [](const KVXSection::Factory* factory, const KVXString& key) { return factory->type() < key; });
}

KVXSection::Factory* KVXSectionBuilder::addFactory(KVXSection::Factory* factory)
{
    if (!factory)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No factory provided",
                  "KVXToolkit::KVXSectionBuilder::addFactory");
    const KVXString& type = factory->type();
    auto at = _lowerBound(type);
    // _lowerBound gives the first type not below the new one, so if the new one is not below it
    // either, the two are equal. With "a" and "c" held, "b" lands on "c" and is inserted before
    // it, which keeps the order the search needs.
    if (at != _factories.end() && !(type < (*at)->type())) {
        KVXSection::Factory* previous = *at;
        // Null here keeps a caller that deletes the result from deleting a factory that is still
        // registered.
        if (previous == factory)
            return nullptr;
        _lastFound = nullptr;
        *at = factory;
        return previous;
    }
    _factories.insert(at, factory);
    _lastFound = nullptr;
    return nullptr;
}

KVXSection::Factory* KVXSectionBuilder::findFactory(const KVXString& type)
{
    auto at = _lowerBound(type);
    return at != _factories.end() && !(type < (*at)->type()) ? *at : nullptr;
}

namespace {

// Whether the UTF-8 text is all ASCII and the same as the wide type text;
// false leaves the answer to a comparison of texts.
bool SameASCIIType(const char* utf8, const KVXString& type)
{
    if (type.isEmpty() || type.isFixedASCII())
        return false;
    const KVXCore::KVXWChar* wide = type;
    const uint32_t units = type.chars();
    for (uint32_t i = 0; i < units; ++i) {
        const unsigned char unit = static_cast<unsigned char>(utf8[i]);
        // A shorter utf8 stops here at its terminating zero, so nothing past its end is read.
        if (unit == 0 || unit >= 0x80 || KVXCore::KVXWChar(unit) != wide[i])
            return false;
    }
    return utf8[units] == 0;
}

} // namespace

KVXSection* KVXSectionBuilder::build(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXSectionBuilder::build");
    KVXString texts[3];
    const char* type = "";
    static const char* const kNames[] = {"name", "type", "title"};
    KVXXMLReadAttributes(attributes, kKVXPrefixKVX, kNames, 3, [&texts, &type](size_t which, const char* value) {
        if (which == 1)
            type = value;
        else
            texts[which] = value;
    });
    // The type is made a text only when the last factory is not its own.
    KVXSection::Factory* factory = _lastFound;
    if (!factory || !SameASCIIType(type, factory->type())) {
        texts[1] = type;
        factory = findFactory(texts[1]);
        // A failed search stores null, so the next build searches again.
        _lastFound = factory;
    }
    if (factory)
        return factory->build(texts[0], texts[2], reader);
    return DefaultFactory().build(texts[1], texts[0], texts[2], reader);
}

} // namespace KVXToolkit
