#include "kvxhost/SaveCommand.h"

#include "host/ZipArchive.h"
#include "kvxcore/Exception.h"
#include "kvxcore/File.h"
#include "kvxhost/CommandLine.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/CodePage.h"

#include <cstdio>

namespace KVXHost {

using KVXCore::KVXString;

std::unique_ptr<CliCommand> SaveCommand::Create()
{
    return std::unique_ptr<CliCommand>(new SaveCommand());
}

CLI::App* SaveCommand::addTo(CLI::App& app)
{
    CLI::App* command = app.add_subcommand("save", "Open a package and save it as another file (with the same password)");
    command->add_option("PACKAGE", _package, "The package")->required();
    command->add_option("OUT", _out, "The file to write")->required();
    _password.addTo(*command);
    return command;
}

int SaveCommand::run()
{
    HostDocument document;
    CliOpen(document, _package, _password);
    Platform::clearErrorInfo();
    try {
        document.save(KVXCore::KVXFile(fileNameArgument(_out)), document.password(), KVXString(), KVXString(),
                      KVXString(), KVXString(), KVXString(), 1, -1);
    } catch (const KVXCore::KVXException& e) {
        // A damaged entry of the package read is told against the package.
        std::string told = Platform::toUtf8(TakeDamagedEntryRecord(e));
        if (!told.empty())
            throw CliFailure(told + " (" + _out + " was not written)");
        throw CliFailure(_out + ": " + CliUtf8(KVXString(e.message())));
    }
    std::printf("saved %s\n", _out.c_str());
    return 0;
}

} // namespace KVXHost
