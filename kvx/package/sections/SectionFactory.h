#ifndef KVX_PACKAGE_SECTIONFACTORY_H
#define KVX_PACKAGE_SECTIONFACTORY_H

namespace KVXToolkit {

class KVXSectionBuilder;

// Registers the factories of the five section kinds, in the order sheet,
// model, data, sheet global, model global; factories they replace are deleted.
void KVXAddSectionFactories(KVXSectionBuilder& builder);

} // namespace KVXToolkit

#endif
