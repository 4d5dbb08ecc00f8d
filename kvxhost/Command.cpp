/*
 * Holds what the subcommands share: the password option, opening and saving a package, and turning
 * library exceptions into CliFailure texts. Opening goes through CliOpenWith, which keeps a
 * PasswordAnswer registered on the document while the load runs; the handler draws on CliPassword,
 * which may read standard input at its first use. The thread's error record is cleared before a
 * load or save and read after a failure, so that an older record is not told as the cause.
 */
#include "kvxhost/Command.h"

#include "host/RegularFile.h"
#include "host/ZipArchive.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/files/File.h"
#include "kvxhost/CommandLine.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/CodePage.h"

#include <cstdio>
#include <iostream>

namespace KVXHost {

using namespace KVXApplicationFramework;
using KVXCore::KVXString;

std::string CliUtf8(const KVXString& text)
{
    return text.toUTF8<std::string>();
}

std::string CliHex(HRESULT hr)
{
    // "0x", eight digits and the terminator need 11 of the 16 bytes. The cast prints a negative
    // HRESULT as its bits: -2147467259 gives 0x80004005.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string CliFailureText(const std::string& path, const KVXCore::KVXException& failure)
{
    // A damaged entry is named with its package.
    std::string told = Platform::toUtf8(TakeDamagedEntryRecord(failure));
    if (!told.empty())
        return told;
    std::string text = path + ": " + CliUtf8(KVXString(failure.message()));
    std::string problem = RegularFileProblem(path);
    return problem.empty() ? text : text + " (" + problem + ")";
}

void CliPassword::addTo(CLI::App& command)
{
    command
        .add_option_function<std::string>(
            "--password",
            [this](const std::string& value) {
                _value = value;
                _given = true;
            },
            "The package password; \"-\" reads it from the first line of standard input")
        ->type_name("P");
}

const std::string& CliPassword::value()
{
    // _read lets the line be read once only, so a line that is itself "-" is taken as the
    // password. getline drops the line feed but keeps the carriage return of a CR LF ending, which
    // is removed here.
    if (_given && _value == "-" && !_read) {
        _read = true;
        std::getline(std::cin, _value);
        if (!_value.empty() && _value.back() == '\r')
            _value.pop_back();
    }
    return _value;
}

KVXString CliPassword::text()
{
    return passwordArgument(value());
}

namespace {

// Answers the document's password question once with the password given.
class PasswordAnswer : public KVXAppPackageEncryptedMessage::Handler {
public:
    explicit PasswordAnswer(CliPassword& password) : _password(password) {}
    KVXAppMessage::Response* handle(KVXAppPackageEncryptedMessage*) override
    {
        auto* response = new KVXAppPackageEncryptedMessage::Response(_password.text());
        // No password, or asked again: the same password cannot succeed twice.
        if (!_password.given() || _password.value().empty() || ++_asked > 1)
            response->setStatus(KVXAppMessage::Response::kStop);
        return response;
    }

private:
    CliPassword& _password;
    // Counts the questions asked with a password at hand: the first makes it 1 and the password
    // goes out, the second makes it 2 and the response says stop.
    int _asked = 0;
};

} // namespace

void CliSave(HostDocument& document, const std::string& target)
{
    Platform::clearErrorInfo();
    try {
        document.save(KVXCore::KVXFile(fileNameArgument(target)), document.password(), KVXString(), KVXString(),
                      KVXString(), KVXString(), KVXString(), 1, -1);
    } catch (const KVXCore::KVXException& e) {
        // A damaged entry of the package read is told against the package.
        std::string told = Platform::toUtf8(TakeDamagedEntryRecord(e));
        if (!told.empty())
            throw CliFailure(told + " (" + target + " was not written)");
        throw CliFailure(target + ": " + CliUtf8(KVXString(e.message())));
    }
}

void CliOpen(HostDocument& document, const std::string& path, CliPassword& password)
{
    CliOpenWith(document, path, password, [&] { return document.load(fileNameArgument(path)); });
}

void CliOpenWith(HostDocument& document, const std::string& path, CliPassword& password,
                 const std::function<bool()>& load)
{
    // A password no package could be saved under is refused before anything is read.
    if (password.given())
        password.text();
    PasswordAnswer answer(password);
    // The handler is a local object, so each way out of the load has to unregister it before it is
    // destroyed.
    document.registerMessageHandler(&answer);
    bool loaded = false;
    Platform::clearErrorInfo();
    try {
        loaded = load();
    } catch (const KVXCore::KVXException& e) {
        document.unregisterMessageHandler(&answer);
        throw CliFailure(CliFailureText(path, e));
    } catch (...) {
        // A CliFailure raised by load itself is no KVXException and passes here with its text
        // unchanged.
        document.unregisterMessageHandler(&answer);
        throw;
    }
    document.unregisterMessageHandler(&answer);
    if (!loaded)
        throw CliFailure(path + ": loading was stopped");
}

} // namespace KVXHost
