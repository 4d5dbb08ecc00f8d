#include "kvx/package/sections/SectionBuilder.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

namespace KVXToolkit {

using KVXCore::KVXString;

KVXSectionBuilder::KVXSectionBuilder() = default;

KVXSectionBuilder::~KVXSectionBuilder()
{
    KVXCore::KVXPointer<KVXCore::KVXWCharKeySkipList<KVXSection::Factory*>::Iterator> factories(_factories.iterator());
    for (; factories && factories->valid(); factories->next())
        delete factories->value();
}

KVXSection::Factory& KVXSectionBuilder::DefaultFactory()
{
    static KVXSection::Factory factory{KVXString()};
    return factory;
}

KVXSection::Factory* KVXSectionBuilder::addFactory(KVXSection::Factory* factory)
{
    if (!factory)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No factory provided",
                  "KVXToolkit::KVXSectionBuilder::addFactory");
    const KVXCore::KVXWChar* type = factory->type();
    KVXSection::Factory* previous = findFactory(factory->type());
    if (previous == factory)
        return nullptr;
    _lastFound = nullptr;
    // The key is the previous factory's own text, which leaves with it.
    if (previous)
        _factories.erase(type);
    _factories.insert(type, factory, true);
    return previous;
}

KVXSection::Factory* KVXSectionBuilder::findFactory(const KVXString& type)
{
    KVXSection::Factory** found = _factories.find(type);
    return found ? *found : nullptr;
}

KVXSection* KVXSectionBuilder::build(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXSectionBuilder::build");
    KVXString texts[3];
    static const char* const kNames[] = {"name", "type", "title"};
    KVXXMLReadAttributes(attributes, kKVXPrefixKVX, kNames, 3,
                         [&texts](size_t which, const char* value) { texts[which] = value; });
    KVXSection::Factory* factory = _lastFound && texts[1] == _lastFound->type() ? _lastFound : findFactory(texts[1]);
    _lastFound = factory;
    if (factory)
        return factory->build(texts[0], texts[2], reader);
    return DefaultFactory().build(texts[1], texts[0], texts[2], reader);
}

} // namespace KVXToolkit
