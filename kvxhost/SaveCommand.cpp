/*
 * Opens a package into a document and saves that document under a second path.
 */
#include "kvxhost/SaveCommand.h"

#include <cstdio>

namespace KVXHost {

CLI::App* SaveCommand::addTo(CLI::App& app)
{
    // The paths and the password set here are members inherited from CliSavingCommand, which run()
    // then reads.
    CLI::App* command = app.add_subcommand(kName, "Open a package and save it as another file (with the same password)");
    command->add_option("PACKAGE", _package, "The package")->required();
    command->add_option("OUT", _out, "The file to write")->required();
    _password.addTo(*command);
    return command;
}

int SaveCommand::run()
{
    HostDocument document;
    CliOpen(document, _package, _password);
    CliSave(document, _out);
    std::printf("saved %s\n", _out.c_str());
    return 0;
}

} // namespace KVXHost
