/*
 * Registers the RegistryOfTheRun environment during static initialisation; GoogleTest takes
 * ownership of it.
 */
#include "PlatformTestSupport.h"

namespace {

[[maybe_unused]] ::testing::Environment* const registryOfTheRun =
    ::testing::AddGlobalTestEnvironment(new RegistryOfTheRun);

} // namespace
