#include "kvxhost/InfoCommand.h"

#include "host/PackageReader.h"
#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace KVXHost {

using namespace KVXApplicationFramework;

namespace {

std::string number(double value)
{
    // A whole number of up to six digits is what %g writes as it stands;
    // plot orders nearly always are one, and the formatter costs thousands
    // of instructions a call. Negative zero keeps its sign through %g.
    if (value >= -999999.0 && value <= 999999.0 && value == double(int32_t(value)) &&
        !(value == 0 && std::signbit(value)))
        return std::to_string(int32_t(value));
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Appends the UTF-8 of the text up to its first zero byte, as printf's %s
// takes it; a line is built so and written at once, many times cheaper than a
// printf. The encoding stops at a zero unit and gives no zero byte before it.
void put(std::string& line, const KVXCore::KVXString& text)
{
    if (text.isEmpty())
        return;
    if (const char* ascii = text.fixedASCIIBytes()) {
        line.append(ascii, strnlen(ascii, text.chars()));
        return;
    }
    // The ASCII units (nearly all of names and hrefs) are narrowed through a
    // block of this frame, which nothing else can reach, so the copy runs
    // many units a step; the rest from the first other unit is encoded.
    const KVXCore::KVXWChar* units = text;
    const size_t count = size_t(text.chars());
    size_t done = 0;
    char block[64];
    while (done < count) {
        size_t n = 0;
        const size_t most = std::min(count - done, sizeof block);
        while (n < most && uint16_t(units[done + n]) - 1u < 0x7Fu) {
            block[n] = char(units[done + n]);
            ++n;
        }
        line.append(block, n);
        done += n;
        if (n < most)
            break;
    }
    if (done == count || units[done] == 0)
        return;
    const size_t at = line.size();
    const size_t room = (count - done) * 3 + 1;
    line.resize(at + room);
    line.resize(at + KVXCore::KVXString::EncodeUTF8(units + done, (count - done) * 2, &line[at], room));
}

// The presentations of the section's presentation resources, each with its
// views; a resource whose document cannot be read says so.
void showPresentations(KVXToolkit::KVXSection& section, const std::vector<KVXToolkit::KVXResource*>& inOrder)
{
    for (KVXToolkit::KVXResource* resource : inOrder) {
        auto* holder = dynamic_cast<KVXToolkit::KVXContentPresentationResource*>(resource);
        if (!holder)
            continue;
        if (holder->empty()) {
            try {
                section.readContentPresentations(holder->providerFlags(), holder);
            } catch (const KVXCore::KVXException& e) {
                std::printf("   presentations of %s unreadable: %s\n", CliUtf8(holder->href()).c_str(),
                            CliUtf8(KVXCore::KVXString(e.message())).c_str());
                continue;
            }
        }
        KVXCore::KVXPointer<KVXToolkit::KVXContentPresentationContainer::ElementIterator> presentations(
            holder->getPresentations());
        for (; presentations && presentations->valid(); presentations->next()) {
            KVXToolkit::KVXContentPresentation* presentation = presentations->get();
            std::printf("   presentation %s  \"%s\"\n", CliUtf8(presentation->id()).c_str(),
                        CliUtf8(presentation->label()).c_str());
            KVXCore::KVXPointer<KVXToolkit::KVXContentPresentationViewContainer::ElementIterator> views(
                presentation->getViews());
            for (; views && views->valid(); views->next())
                std::printf("     view %s  \"%s\"\n", CliUtf8(views->get()->id()).c_str(),
                            CliUtf8(views->get()->label()).c_str());
        }
    }
}

// Each content document with what it holds; one that cannot be read says why.
void printContents(HostDocument& document)
{
    KVXToolkit::KVXManifest* manifest = document.manifest();
    KVXToolkit::KVXContentManager* contents = manifest ? manifest->contentManager() : nullptr;
    if (!contents)
        return;
    for (KVXToolkit::KVXContent* content : contents->contents()) {
        std::printf("content %s  href %s", CliUtf8(content->contentId()).c_str(), CliUtf8(content->href()).c_str());
        try {
            content->load(nullptr, KVXToolkit::KVXContentReader::kProvideAll);
        } catch (const KVXCore::KVXException& e) {
            std::printf("  unreadable: %s\n", CliUtf8(KVXCore::KVXString(e.message())).c_str());
            continue;
        }
        std::printf("  version %s\n", CliUtf8(content->version()).c_str());
        std::printf("   shared property sets %u  classes %u  features %u  entities %u  objects %u  groups %u\n",
                    content->sharedPropertySets().size(), content->classes().size(), content->features().size(),
                    content->entities().size(), content->objects().size(), content->groups().size());
        for (const auto& replaced : content->replacedElements())
            std::printf("   warning: a later %s took the id \"%s\" of an earlier one\n",
                        CliUtf8(KVXCore::KVXString(replaced.kind)).c_str(), CliUtf8(replaced.id).c_str());
    }
}

} // namespace

CLI::App* InfoCommand::addTo(CLI::App& app)
{
    CLI::App* command =
        app.add_subcommand(kName, "Show a package's version, its sections in order with their resources and "
                                   "presentations, its global sections and its contents");
    command->add_option("PACKAGE", _package, "The package")->required();
    _password.addTo(*command);
    return command;
}

int InfoCommand::run()
{
    HostDocument document;
    CliOpen(document, _package, _password);
    HostPackageReader* reader = document.reader();
    const int32_t version = reader->version();
    std::printf("package %s\n", _package.c_str());
    std::printf("version %d.%02d%s\n", version / 100, version % 100, reader->isEncrypted() ? " (encrypted)" : "");
    auto sections = document.sections();
    std::printf("sections %zu\n", sections.size());
    int index = 0;
    std::string line;
    for (KVXAppSection* section : sections) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        line = std::to_string(++index);
        line += ". ";
        put(line, toolkit->title());
        line += "\n   type ";
        put(line, toolkit->type());
        line += "\n   name ";
        put(line, toolkit->name());
        line += "\n   plot order ";
        line += number(toolkit->plotOrder());
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        // One href order for the resources and for their presentations.
        const std::vector<KVXToolkit::KVXResource*> inOrder = document.resourcesInOrder(*toolkit);
        for (KVXToolkit::KVXResource* resource : inOrder) {
            uint64_t bytes = 0;
            line = "   resource ";
            put(line, resource->href());
            line += "  role \"";
            put(line, resource->role());
            line += "\"  mime ";
            put(line, resource->mimeType());
            line += "  size ";
            line += reader->entrySize(resource->href(), bytes) ? std::to_string(bytes) : std::string("missing");
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        showPresentations(*toolkit, inOrder);
    }
    for (KVXAppGlobalSection* global : document.globalSections()) {
        KVXToolkit::KVXGlobalSection* toolkit = global->toolkitSection();
        std::printf("global section %s  type %s\n", CliUtf8(toolkit->name()).c_str(),
                    CliUtf8(global->sectionType()).c_str());
    }
    printContents(document);
    return 0;
}

} // namespace KVXHost
