#ifndef KVXHOST_CLI_SAVECOMMAND_H
#define KVXHOST_CLI_SAVECOMMAND_H

#include "kvxhost/Command.h"

namespace KVXHost {

// kvxhost save PACKAGE OUT: opens the package and saves it under another
// name, with the password it was opened with.
class SaveCommand : public CliSavingCommand<SaveCommand> {
public:
    static constexpr const char* kName = "save";
    CLI::App* addTo(CLI::App& app) override;
    int run() override;
};

} // namespace KVXHost

#endif
