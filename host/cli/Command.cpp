/*
 * Gives subcommands a shared password option and a shared way to open a package. The option's
 * callback only stores the text; value() turns "-" into a line of standard input when first asked,
 * which during CliOpen happens inside the handler that answers the document. A failed or stopped
 * load leaves as CliFailure with the path in front.
 */
#include "host/cli/Command.h"

#include "kvxapp/PackageMessages.h"
#include "kvxcore/Exception.h"

#include <iostream>

namespace KVXHost {

using namespace KVXApplicationFramework;
using KVXCore::KVXString;

std::string CliUtf8(const KVXString& text)
{
    return text.toUTF8<std::string>();
}

void CliPassword::addTo(CLI::App& command)
{
    // The callback captures this, so the object has to stay in place until the command line has
    // been parsed.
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
    // _read keeps a second call from consuming another input line, even when the line read was
    // itself "-".
    if (_given && _value == "-" && !_read) {
        _read = true;
        std::getline(std::cin, _value);
        // getline drops only the line feed, so a line ended by CR LF would otherwise leave "\r" in
        // the password.
        if (!_value.empty() && _value.back() == '\r')
            _value.pop_back();
    }
    return _value;
}

namespace {

// Answers the document's password question once with the password given.
class PasswordAnswer : public KVXAppPackageEncryptedMessage::Handler {
public:
    explicit PasswordAnswer(CliPassword& password) : _password(password) {}
    KVXAppMessage::Response* handle(KVXAppPackageEncryptedMessage*) override
    {
        const std::string& text = _password.value();
        auto* response = new KVXAppPackageEncryptedMessage::Response(KVXString(text.c_str()));
        // No password, or asked again: the same password cannot succeed twice.
        if (!_password.given() || text.empty() || ++_asked > 1)
            response->setStatus(KVXAppMessage::Response::kStop);
        return response;
    }

private:
    CliPassword& _password;
    int _asked = 0;
};

} // namespace

void CliOpen(HostDocument& document, const std::string& path, CliPassword& password)
{
    PasswordAnswer answer(password);
    document.registerMessageHandler(&answer);
    bool loaded = false;
    try {
        loaded = document.load(KVXString(path.c_str()));
    } catch (const KVXCore::KVXException& e) {
        // The handler is a local of this function, so the document must let go of it before the
        // throw ends its lifetime.
        document.unregisterMessageHandler(&answer);
        throw CliFailure(path + ": " + CliUtf8(KVXString(e.message())));
    }
    document.unregisterMessageHandler(&answer);
    if (!loaded)
        throw CliFailure(path + ": loading was stopped");
}

} // namespace KVXHost
