#ifndef KVXHOST_CLI_EDITCOMMAND_H
#define KVXHOST_CLI_EDITCOMMAND_H

#include "kvxhost/Command.h"

#include <vector>

namespace KVXHost {

// kvxhost edit PACKAGE [-o OUT] [--password P] STEP...: opens the package
// in the host's viewer, binds the editing component to it and runs the
// steps in order through the host's command table and the editor's
// commands, telling what each did.
class EditCommand : public CliSavingCommand<EditCommand> {
public:
    static constexpr const char* kName = "edit";
    CLI::App* addTo(CLI::App& app) override;
    int run() override;

private:
    CLI::App* _command = nullptr;
};

} // namespace KVXHost

#endif
