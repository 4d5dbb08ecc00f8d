#ifndef KVXHOST_CLI_INFOCOMMAND_H
#define KVXHOST_CLI_INFOCOMMAND_H

#include "kvxhost/Command.h"

namespace KVXHost {

// kvxhost info PACKAGE: the version, the sections in order with their
// resources and presentations (with their views), and the global sections.
class InfoCommand : public CliCommandOf<InfoCommand> {
public:
    static constexpr const char* kName = "info";
    CLI::App* addTo(CLI::App& app) override;
    int run() override;

private:
    std::string _package;
    CliPassword _password;
};

} // namespace KVXHost

#endif
