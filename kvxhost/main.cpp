// The command-line host: inspects, saves and makes packages through the
// host's document, the way the host application opens and saves them. Each
// subcommand lives in a file pair of its own and is listed in the table below.
#include "kvxhost/Command.h"
#include "kvxhost/CommandLine.h"
#include "kvxhost/DumpCommand.h"
#include "kvxhost/EditCommand.h"
#include "kvxhost/ImportCommand.h"
#include "kvxhost/InfoCommand.h"
#include "kvxhost/SampleCommand.h"
#include "kvxhost/SaveCommand.h"
#include "kvxhost/ThumbnailsCommand.h"

#include "kvx/package/writer/PackageWriter.h"
#include "kvxcore/base/Exception.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CommandEntry {
    const char* name;
    KVXHost::CliCommandMaker make;
};

const CommandEntry kCommands[] = {
    {KVXHost::InfoCommand::kName, &KVXHost::InfoCommand::Create},
    {KVXHost::DumpCommand::kName, &KVXHost::DumpCommand::Create},
    {KVXHost::SaveCommand::kName, &KVXHost::SaveCommand::Create},
    {KVXHost::EditCommand::kName, &KVXHost::EditCommand::Create},
    {KVXHost::SampleCommand::kName, &KVXHost::SampleCommand::Create},
    {KVXHost::ThumbnailsCommand::kName, &KVXHost::ThumbnailsCommand::Create},
    {KVXHost::ImportCommand::kName, &KVXHost::ImportCommand::Create},
};

bool named(const char* word)
{
    for (const CommandEntry& entry : kCommands)
        if (std::strcmp(entry.name, word) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    KVXHost::prepareCommandLineProcess();
    CLI::App app("Inspect, save, edit and make KVX packages.", "kvxhost");
    app.get_formatter()->label("Usage", "usage");
    app.set_version_flag("--version",
                         "kvxhost " + KVXHost::CliUtf8(KVXCore::KVXString(KVXToolkit::KVXPackageWriter::kToolkitVersion)));
    app.require_subcommand(1);
    // A first word that is neither an option nor a subcommand is named as such.
    if (argc > 1 && argv[1][0] != '-' && !named(argv[1])) {
        std::fprintf(stderr, "kvxhost: unknown subcommand %s\nRun with --help for more information.\n", argv[1]);
        return 2;
    }
    // Once the first word names the subcommand, the others cannot take part
    // in the line (one subcommand at most), so only that one is set up; the
    // program's own help and the lines without a subcommand need them all.
    const char* chosen = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<std::pair<std::unique_ptr<KVXHost::CliCommand>, CLI::App*>> commands;
    for (const CommandEntry& entry : kCommands) {
        if (chosen && std::strcmp(entry.name, chosen) != 0)
            continue;
        std::unique_ptr<KVXHost::CliCommand> command = entry.make();
        CLI::App* added = command->addTo(app);
        commands.emplace_back(std::move(command), added);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here as well, successfully.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e);
        std::fprintf(stderr, "kvxhost: %s\nRun with --help for more information.\n", e.what());
        return 2;
    }
    try {
        for (auto& command : commands)
            if (command.second->parsed())
                return command.first->run();
    } catch (const KVXHost::CliFailure& e) {
        std::fprintf(stderr, "kvxhost: %s\n", e.what());
        return 1;
    } catch (const KVXCore::KVXException& e) {
        std::fprintf(stderr, "kvxhost: %s\n", KVXHost::CliUtf8(KVXCore::KVXString(e.message())).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvxhost: %s\n", e.what());
        return 1;
    }
    return 2;
}
