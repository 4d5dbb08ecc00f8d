/*
 * Writes a sample package to the path given, with the optional password, and reports it.
 */
#include "kvxhost/SampleCommand.h"

#include "host/SamplePackage.h"
#include "kvxcore/base/Exception.h"
#include "kvxhost/CommandLine.h"

#include <cstdio>

namespace KVXHost {

using KVXCore::KVXString;

CLI::App* SampleCommand::addTo(CLI::App& app)
{
    CLI::App* command = app.add_subcommand(kName, "Write a small sample package");
    command->add_option("OUT", _out, "The file to write")->required();
    _password.addTo(*command);
    return command;
}

int SampleCommand::run()
{
    // The exception is turned into a CliFailure here because only here is the output path at hand
    // to put before its message.
    try {
        writeSamplePackage(fileNameArgument(_out), _password.text());
    } catch (const KVXCore::KVXException& e) {
        throw CliFailure(_out + ": " + CliUtf8(KVXString(e.message())));
    }
    std::printf("wrote %s\n", _out.c_str());
    return 0;
}

} // namespace KVXHost
