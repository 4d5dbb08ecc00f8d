/*
 * Registers a new factory for each of the five section kinds with a builder, one kind after
 * another through the same helper.
 */
#include "kvx/package/sections/SectionFactory.h"

#include "kvx/package/sections/DataSection.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/sections/SectionBuilder.h"
#include "kvx/package/sections/SheetSection.h"

#include "kvxcore/base/Pointer.h"

namespace KVXToolkit {

namespace {

template <typename Kind>
void add(KVXSectionBuilder& builder)
{
    KVXCore::KVXPointer<KVXSection::Factory> factory(new typename Kind::Factory());
    // The pointer keeps the factory until addFactory has returned, so an exception there deletes
    // it instead of leaking it.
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
