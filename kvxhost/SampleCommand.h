#ifndef KVXHOST_CLI_SAMPLECOMMAND_H
#define KVXHOST_CLI_SAMPLECOMMAND_H

#include "kvxhost/Command.h"

namespace KVXHost {

// kvxhost sample OUT: writes a small sample package.
class SampleCommand : public CliCommandOf<SampleCommand> {
public:
    static constexpr const char* kName = "sample";
    CLI::App* addTo(CLI::App& app) override;
    int run() override;

private:
    std::string _out;
    CliPassword _password;
};

} // namespace KVXHost

#endif
