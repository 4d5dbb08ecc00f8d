#ifndef KVXHOST_CLI_COMMAND_H
#define KVXHOST_CLI_COMMAND_H

#include "host/Document.h"
#include "kvxcore/base/Exception.h"
#include "platform/com/ComTypes.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace KVXHost {

// One subcommand of kvxhost: it adds itself, with its options and
// arguments, to the application, and runs once the line is parsed.
class CliCommand {
public:
    virtual ~CliCommand() = default;
    // Returns the subcommand added.
    virtual CLI::App* addTo(CLI::App& app) = 0;
    // The exit status; a failure raises CliFailure.
    virtual int run() = 0;
};

// Makes one subcommand; main.cpp holds the table of them.
typedef std::unique_ptr<CliCommand> (*CliCommandMaker)();

// The maker of a subcommand class, as its static Create.
template <class Command>
class CliCommandOf : public CliCommand {
public:
    static std::unique_ptr<CliCommand> Create() { return std::unique_ptr<CliCommand>(new Command()); }
};

// A failure to report with exit status 1; the text names the file.
class CliFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The package password option of a subcommand: --password P, where "-"
// reads the password from the first line of standard input (so it stays
// out of the process list).
class CliPassword {
public:
    void addTo(CLI::App& command);
    bool given() const { return _given; }
    // The password, read from standard input when asked.
    const std::string& value();
    // The password as the library takes it: its bytes, refused when no
    // package could be saved under it.
    KVXCore::KVXString text();

private:
    std::string _value;
    bool _given = false;
    bool _read = false;
};

std::string CliUtf8(const KVXCore::KVXString& text);
// "0x80004005".
std::string CliHex(HRESULT hr);

// The message of a failure on the file at path: a damaged entry named with
// its package, else the failure's own message, with the system's reason
// when the file cannot be opened. Takes the thread's error record.
std::string CliFailureText(const std::string& path, const KVXCore::KVXException& failure);

// Saves the document as target with the password it was opened with; a
// failure raises CliFailure naming target, or the damaged entry of the
// package read that stopped it.
void CliSave(HostDocument& document, const std::string& target);

// Opens and loads the package into the document, answering its password
// question with the password given.
void CliOpen(HostDocument& document, const std::string& path, CliPassword& password);
// The same with the document's own way of loading; false: loading was stopped.
void CliOpenWith(HostDocument& document, const std::string& path, CliPassword& password,
                 const std::function<bool()>& load);

// A subcommand that opens a package and saves it, as another file or in
// place: the package, the file it writes and the package's password.
template <class Command>
class CliSavingCommand : public CliCommandOf<Command> {
protected:
    std::string _package;
    std::string _out;
    CliPassword _password;
};

} // namespace KVXHost

#endif
