#ifndef KVXAPP_SECTIONREFERENCE_H
#define KVXAPP_SECTIONREFERENCE_H

#include "kvxcore/base/Owner.h"

namespace KVXApplicationFramework {

class KVXAppSection;

// Reaches one section by its identity, whatever it is named by now (a save
// renames the sections it writes). It observes the section and forgets it
// when the section is deleted, so it never hands out a section that is gone.
class KVXAppSectionReference : private KVXCore::KVXOwner {
public:
    KVXAppSectionReference() : _section(nullptr) {}
    explicit KVXAppSectionReference(KVXAppSection* section);
    ~KVXAppSectionReference() override;
    KVXAppSectionReference(const KVXAppSectionReference&) = delete;
    KVXAppSectionReference& operator=(const KVXAppSectionReference&) = delete;

    void reset(KVXAppSection* section = nullptr);
    // Null when none was given or the section has been deleted.
    KVXAppSection* get() const { return _section; }

private:
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    KVXAppSection* _section;
};

} // namespace KVXApplicationFramework

#endif
