#ifndef KVXHOST_CLI_IMPORTCOMMAND_H
#define KVXHOST_CLI_IMPORTCOMMAND_H

#include "kvxhost/Command.h"

#include <string>
#include <vector>

namespace KVXHost {

// kvxhost import FILE... -o OUT: raster images become sheets of a new
// package, or one legacy drawing becomes its one-sheet package. Nothing is
// written unless every file converts.
class ImportCommand : public CliCommandOf<ImportCommand> {
public:
    static constexpr const char* kName = "import";
    CLI::App* addTo(CLI::App& app) override;
    int run() override;

private:
    int _importLegacy(const std::string& file);

    std::vector<std::string> _files;
    std::string _out;
    CliPassword _password;
};

} // namespace KVXHost

#endif
