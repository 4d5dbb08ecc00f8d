#ifndef KVXHOST_CLI_SAVECOMMAND_H
#define KVXHOST_CLI_SAVECOMMAND_H

#include "kvxhost/Command.h"

namespace KVXHost {

// kvxhost save PACKAGE OUT: opens the package and saves it under another
// name, with the password it was opened with.
class SaveCommand : public CliCommand {
public:
    static std::unique_ptr<CliCommand> Create();
    CLI::App* addTo(CLI::App& app) override;
    int run() override;

private:
    std::string _package;
    std::string _out;
    CliPassword _password;
};

} // namespace KVXHost

#endif
