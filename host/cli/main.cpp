// The command-line host: inspects and saves packages through the host's
// document, the way the host application opens and saves them.
#include "host/SamplePackage.h"

#include "host/CommandLine.h"
#include "host/Document.h"
#include "host/PackageReader.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/Exception.h"
#include "kvxcore/File.h"
#include "kvxcore/Pointer.h"
#include "kvx/package/GlobalSection.h"
#include "kvx/package/Manifest.h"
#include "kvx/package/Resource.h"
#include "kvx/package/Section.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace KVXApplicationFramework;
using KVXCore::KVXString;

const char kUsage[] =
    "usage: kvxhost COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  info PACKAGE [--password P]      show the version, the sections in order and their resources\n"
    "  save PACKAGE OUT [--password P]  open PACKAGE and save it as OUT (with the same password)\n"
    "  sample OUT [--password P]        write a small sample package\n"
    "\n"
    "options:\n"
    "  --password P   the package password; \"-\" reads it from the first line of standard input\n"
    "  -h, --help     show this help\n";

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::string password;
    bool hasPassword = false;
};

// Kept apart from other runtime errors so that main can print the usage text and return 2. As it
// derives from std::exception, its catch clause has to stand before that one.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string utf8(const KVXString& text)
{
    return text.toUTF8<std::string>();
}

std::string describe(const KVXCore::KVXException& e)
{
    return utf8(KVXString(e.message()));
}

// Takes the first plain word as the command and the later ones as its arguments; options may stand
// anywhere between them. The number of arguments is left for run() to check, since it differs by
// command.
Arguments parse(int argc, char** argv)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Help ends parsing at once, whatever follows. An error in an earlier argument is still
        // raised first, and "-h" right after "--password" is taken as the password.
        if (a == "-h" || a == "--help") {
            args.command = "help";
            return args;
        }
        if (a == "--password") {
            if (i + 1 >= argc)
                throw UsageError("--password needs a value");
            // The next argument is taken whatever it looks like, so a password may begin with "-".
            // When the option is repeated, the last one counts.
            args.password = argv[++i];
            args.hasPassword = true;
        } else if (a.rfind("--password=", 0) == 0) {
            // "--password=abc" gives "abc"; "--password=" gives an empty password with hasPassword
            // set, which the handler below treats like none.
            args.password = a.substr(std::strlen("--password="));
            args.hasPassword = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // A lone "-" is not an option and falls through to the plain words.
            throw UsageError("unknown option " + a);
        } else if (args.command.empty()) {
            args.command = a;
        } else {
            args.positional.push_back(a);
        }
    }
    // Done after the loop, so that standard input is read at most once, for the password that
    // finally counts, and not at all when help or a bad option ends parsing early.
    if (args.hasPassword && args.password == "-") {
        std::getline(std::cin, args.password);
        if (!args.password.empty() && args.password.back() == '\r')
            args.password.pop_back();
    }
    return args;
}

// Answers the document's password question with the password given, if any.
class PasswordAnswer : public KVXAppPackageEncryptedMessage::Handler {
public:
    // Only a reference is kept: the arguments have to outlive the handler, as they do in open(),
    // where it lives for a single load.
    explicit PasswordAnswer(const Arguments& args) : _args(args) {}
    KVXAppMessage::Response* handle(KVXAppPackageEncryptedMessage*) override
    {
        auto* response = new KVXAppPackageEncryptedMessage::Response(KVXHost::passwordArgument(_args.password));
        // The response is built in any case, but the stop status tells the document that there is
        // no password to try.
        if (!_args.hasPassword || _args.password.empty())
            response->setStatus(KVXAppMessage::Response::kStop);
        // One answer only: asking again with the same password cannot succeed.
        if (++_asked > 1)
            response->setStatus(KVXAppMessage::Response::kStop);
        return response;
    }

private:
    const Arguments& _args;
    int _asked = 0;
};

// Loads the package with a password handler registered for just this call, and turns both a
// KVXException and a stopped load into a runtime_error that begins with the path.
void open(KVXHost::HostDocument& document, const std::string& path, const Arguments& args)
{
    PasswordAnswer answer(args);
    document.registerMessageHandler(&answer);
    bool loaded = false;
    try {
        loaded = document.load(KVXHost::fileNameArgument(path));
    } catch (const KVXCore::KVXException& e) {
        // The handler lives on this stack frame, so it is unregistered here before the throw as
        // well as on the normal way out.
        document.unregisterMessageHandler(&answer);
        throw std::runtime_error(path + ": " + describe(e));
    }
    document.unregisterMessageHandler(&answer);
    if (!loaded)
        throw std::runtime_error(path + ": loading was stopped");
}

// "%g" keeps six significant digits and drops trailing zeros: 1.0 prints as "1", 2.5 as "2.5". Its
// longest results stay far below the 32 bytes.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void printInfo(KVXHost::HostDocument& document, const std::string& path)
{
    KVXHost::HostPackageReader* reader = document.reader();
    int32_t version = reader->version();
    std::printf("package %s\n", path.c_str());
    // The version is one integer with two decimal places: 1205 prints as "12.05" and 307 as
    // "3.07". Without the zero padding the latter would read "3.7".
    std::printf("version %d.%02d%s\n", version / 100, version % 100, reader->isEncrypted() ? " (encrypted)" : "");
    auto sections = document.sections();
    std::printf("sections %zu\n", sections.size());
    int index = 0;
    for (KVXAppSection* section : sections) {
        // A section without a toolkit object is skipped and takes no number, so the last number
        // printed can be smaller than the count above.
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        std::printf("%d. %s\n", ++index, utf8(toolkit->title()).c_str());
        std::printf("   type %s\n", utf8(toolkit->type()).c_str());
        std::printf("   name %s\n", utf8(toolkit->name()).c_str());
        std::printf("   plot order %s\n", number(toolkit->plotOrder()).c_str());
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> resources(
            toolkit->getResourcesByHREF());
        // The iterator pointer is tested on each round too, so a null one simply prints no
        // resources.
        for (; resources && resources->valid(); resources->next()) {
            KVXToolkit::KVXResource* resource = resources->value();
            KVXCore::KVXPointer<KVXCore::KVXInputStream> bytes(reader->extract(resource->href(), false));
            // The size is what the stream reports as available; the data itself is not read. A
            // null stream prints "missing" and the listing goes on.
            std::string size = bytes ? std::to_string(bytes->available()) : std::string("missing");
            std::printf("   resource %s  role \"%s\"  mime %s  size %s\n", utf8(resource->href()).c_str(),
                        utf8(resource->role()).c_str(), utf8(resource->mimeType()).c_str(), size.c_str());
        }
    }
    for (KVXAppGlobalSection* global : document.globalSections()) {
        KVXToolkit::KVXGlobalSection* toolkit = global->toolkitSection();
        std::printf("global section %s  type %s\n", utf8(toolkit->name()).c_str(),
                    utf8(global->sectionType()).c_str());
    }
}

// Checks the argument count of the chosen command before touching any file, then carries it out.
// Success returns 0; every failure leaves as an exception, which main turns into a message and an
// exit code.
int run(const Arguments& args)
{
    if (args.command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The result is dropped: the call is made so that anything it raises about the password comes
    // up before a command starts, not midway through one.
    if (args.hasPassword)
        KVXHost::passwordArgument(args.password);
    if (args.command == "info") {
        if (args.positional.size() != 1)
            throw UsageError("info takes one package");
        KVXHost::HostDocument document;
        open(document, args.positional[0], args);
        printInfo(document, args.positional[0]);
        return 0;
    }
    if (args.command == "save") {
        if (args.positional.size() != 2)
            throw UsageError("save takes a package and an output file");
        KVXHost::HostDocument document;
        open(document, args.positional[0], args);
        // Only the save is covered here, because its failures are reported under the output path;
        // open() has already put the input path in front of its own.
        try {
            // The password is taken from the document that was loaded, not from the arguments.
            document.save(KVXCore::KVXFile(KVXHost::fileNameArgument(args.positional[1])), document.password(),
                          KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), 1, -1);
        } catch (const KVXCore::KVXException& e) {
            throw std::runtime_error(args.positional[1] + ": " + describe(e));
        }
        std::printf("saved %s\n", args.positional[1].c_str());
        return 0;
    }
    if (args.command == "sample") {
        if (args.positional.size() != 1)
            throw UsageError("sample takes an output file");
        try {
            // Without --password the text passed here is the empty string that Arguments starts
            // with.
            KVXHost::writeSamplePackage(KVXHost::fileNameArgument(args.positional[0]),
                                        KVXHost::passwordArgument(args.password));
        } catch (const KVXCore::KVXException& e) {
            throw std::runtime_error(args.positional[0] + ": " + describe(e));
        }
        std::printf("wrote %s\n", args.positional[0].c_str());
        return 0;
    }
    // Reached when no word was given, for instance with options alone; told apart from an unknown
    // command only for a clearer message.
    if (args.command.empty())
        throw UsageError("no command given");
    throw UsageError("unknown command " + args.command);
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before the arguments are parsed, and so also before parse() may read a password from
    // standard input.
    KVXHost::prepareCommandLineProcess();
    try {
        // Exit codes: 0 for success, 2 for wrong usage, with the usage text on stderr, and 1 for
        // any other failure caught below.
        return run(parse(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "kvxhost: %s\n\n%s", e.what(), kUsage);
        return 2;
    } catch (const KVXCore::KVXException& e) {
        std::fprintf(stderr, "kvxhost: %s\n", describe(e).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvxhost: %s\n", e.what());
        return 1;
    }
}
