#ifndef KVXHOST_CLI_DUMPCOMMAND_H
#define KVXHOST_CLI_DUMPCOMMAND_H

#include "kvxhost/Command.h"

namespace KVXHost {

// kvxhost dump PACKAGE N: reads the 2D stream of section N (counted from 1,
// as info lists them) and prints its opcodes, one a line, and their count.
class DumpCommand : public CliCommandOf<DumpCommand> {
public:
    static constexpr const char* kName = "dump";
    CLI::App* addTo(CLI::App& app) override;
    int run() override;

private:
    std::string _package;
    int _section = 0;
    CliPassword _password;
};

} // namespace KVXHost

#endif
