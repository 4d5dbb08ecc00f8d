/*
 * Registers a factory for each supported section kind, so that one call to KVXAddSectionFactories
 * equips a section builder with them.
 */
#include "kvx/package/SectionFactory.h"

#include "kvx/package/DataSection.h"
#include "kvx/package/GlobalSection.h"
#include "kvx/package/ModelSection.h"
#include "kvx/package/SectionBuilder.h"
#include "kvx/package/SheetSection.h"

#include "kvxcore/Pointer.h"

namespace KVXToolkit {

namespace {

template <typename Kind>
void add(KVXSectionBuilder& builder)
{
    KVXCore::KVXPointer<KVXSection::Factory> factory(new typename Kind::Factory());
    // The pointer handed back is deleted here. The guard lets go only after addFactory has
    // returned, so a throw still frees the new factory.
    delete builder.addFactory(factory.get());
    factory.release();
}

} // namespace

void KVXAddSectionFactories(KVXSectionBuilder& builder)
{
    add<KVXEPlotSection>(builder);
    add<KVXZAreziSection>(builder);
    add<KVXDataSection>(builder);
    add<KVXEPlotGlobalSection>(builder);
    add<KVXZAreziGlobalSection>(builder);
}

} // namespace KVXToolkit
