/*
 * Prints the opcodes of one section's 2D stream. run opens the package, stream_of copies the whole
 * stream into memory, and a WT_Stream then reads it object by object through a Y2DBuffer. Each
 * opcode is printed as soon as it is read, so a damaged stream still shows what came before the
 * damage.
 */
#include "kvxhost/DumpCommand.h"

#include "host/PackageReader.h"
#include "host/Y2DBuffer.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvxcore/base/Pointer.h"

#include "y2d/stream/Opcode.h"
#include "y2d/stream/Stream.h"

#include <cstdio>
#include <string>

namespace KVXHost {

using namespace KVXApplicationFramework;

namespace {

// The opcode as the stream spells it; never its operand, which may hold a
// password.
std::string opcode_text(const WT_Opcode& opcode)
{
    // The longest number text is a pair of braces around ten digits, 12 characters and the
    // terminator.
    char text[16];
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        // Byte 65 prints as A, while space (32) and delete (127) print as 0x20 and 0x7F, so that
        // no line looks blank.
        if (opcode.byte() > 32 && opcode.byte() < 127)
            return std::string(1, char(opcode.byte()));
        std::snprintf(text, sizeof text, "0x%02X", opcode.byte());
        return text;
    case WT_Opcode::Extended_Binary:
        std::snprintf(text, sizeof text, "{%u}", unsigned(opcode.binary_code()));
        return text;
    default:
        return opcode.token();
    }
}

std::string stream_of(HostDocument& document, int number, const std::string& package)
{
    int index = 0;
    for (KVXAppSection* section : document.sections()) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        // An entry without a toolkit section is not counted, because the test stops before the
        // increment. If the second of three entries has none, number 2 means the third.
        if (!toolkit || ++index != number)
            continue;
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> resources(
            toolkit->getResourcesByHREF());
        for (; resources && resources->valid(); resources->next()) {
            KVXToolkit::KVXResource* resource = resources->value();
            if (resource->role() != KVXCore::KVXString(KVXToolkit::KVXResourceRole::k2DStreamingGraphics))
                continue;
            KVXCore::KVXPointer<KVXCore::KVXInputStream> bytes(document.reader()->extract(resource->href(), false));
            if (!bytes)
                throw CliFailure(package + ": the 2D stream " + CliUtf8(resource->href()) + " is missing");
            std::string data;
            char piece[65536];
            for (;;) {
                // A short read is not taken as the end; only a read of 0 bytes is.
                size_t got = bytes->read(piece, sizeof piece);
                if (got == 0)
                    break;
                data.append(piece, got);
            }
            return data;
        }
        // The section was found but none of its resources has the 2D role, so the search does not
        // go on to later sections.
        throw CliFailure(package + ": section " + std::to_string(number) + " has no 2D stream");
    }
    throw CliFailure(package + ": there is no section " + std::to_string(number));
}

} // namespace

CLI::App* DumpCommand::addTo(CLI::App& app)
{
    CLI::App* command = app.add_subcommand(kName, "Print the opcodes of a section's 2D stream, one a line");
    command->add_option("PACKAGE", _package, "The package")->required();
    command->add_option("N", _section, "The section, counted from 1 as info lists them")->required();
    _password.addTo(*command);
    return command;
}

int DumpCommand::run()
{
    HostDocument document;
    CliOpen(document, _package, _password);
    std::string data = stream_of(document, _section, _package);
    WT_Stream stream;
    Y2DBuffer buffer(stream, data);
    stream.set_file_mode(WT_Stream::Read);
    if (stream.open() != WT_Result::Success)
        throw CliFailure(_package + ": the 2D stream cannot be read");
    size_t count = 0;
    WT_Result result;
    // End_Of_Stream brings an opcode too, which is printed and counted before the loop ends: three
    // Success results and then End_Of_Stream give 4. Any other result leaves the loop unprinted
    // and is reported as damage below.
    while ((result = stream.fetch_next_object()) == WT_Result::Success || result == WT_Result::End_Of_Stream) {
        std::printf("%s\n", opcode_text(stream.opcode()).c_str());
        ++count;
        if (result == WT_Result::End_Of_Stream)
            break;
    }
    // Taken before the stream is closed, for the damage message.
    int64_t position = stream.logical_position();
    stream.close();
    std::printf("%zu opcodes\n", count);
    if (result != WT_Result::End_Of_Stream) {
        // Pushes the opcodes and the count out before the failure is raised, so that they come
        // ahead of its message.
        std::fflush(stdout);
        throw CliFailure(_package + ": the 2D stream is damaged near byte " + std::to_string(position) + " (result " +
                         std::to_string(int(result)) + ")");
    }
    return 0;
}

} // namespace KVXHost
