/*
 * Keeps a raw section pointer in step with an observer registration on that section: reset changes
 * both together, while the deletion callback only clears the pointer, as the deleting section has
 * already dropped the registration.
 */
#include "kvxapp/SectionReference.h"

#include "kvxapp/Section.h"

namespace KVXApplicationFramework {

KVXAppSectionReference::KVXAppSectionReference(KVXAppSection* section) : _section(nullptr)
{
    reset(section);
}

KVXAppSectionReference::~KVXAppSectionReference()
{
    // Otherwise the section would go on holding a destroyed observer.
    reset();
}

void KVXAppSectionReference::reset(KVXAppSection* section)
{
    if (section == _section)
        return;
    if (_section)
        static_cast<KVXCore::KVXOwnable*>(_section)->unobserve(this);
    _section = section;
    if (_section)
        static_cast<KVXCore::KVXOwnable*>(_section)->observe(this);
}

void KVXAppSectionReference::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    if (_section && static_cast<KVXCore::KVXOwnable*>(_section) == ownable)
        _section = nullptr;
}

} // namespace KVXApplicationFramework
