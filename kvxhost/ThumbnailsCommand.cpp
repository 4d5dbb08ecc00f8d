/*
 * Makes thumbnails on the threads of a pool that comes from the editing component, then saves the
 * package. run() loads the component, opens the document, queues its sheets and polls the pool,
 * printing each outcome as it comes in. The pool is stopped and destroyed before the outcome is
 * judged, and one unreadable image is enough to prevent the save. The component, the document and
 * the pool are declared in that order, so that they are destroyed in reverse even when an
 * exception leaves the function.
 */
#include "kvxhost/ThumbnailsCommand.h"

#include "QuillsetEditor/module/QuillsetEditorModule.h"
#include "QuillsetEditor/thumbnails/ImagingServices.h"
#include "QuillsetEditor/thumbnails/ThumbsThreadPool.h"
#include "host/document/QvSection.h"
#include "kvxhost/LoadedComponent.h"
#include "platform/win/Library.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace KVXHost {

using KVXCore::KVXString;

namespace {

// The pool from the component, destroyed through it.
typedef std::unique_ptr<ThumbsThreadPool, ThumbsThreadPoolDestroyFunction> HeldPool;

} // namespace

CLI::App* ThumbnailsCommand::addTo(CLI::App& app)
{
    CLI::App* command =
        app.add_subcommand(kName, "Make the thumbnails of the raster sheets of a package and save it");
    command->add_option("PACKAGE", _package, "The package")->required();
    command->add_option("-o,--output", _out, "The file to write (default: the package itself)");
    _password.addTo(*command);
    return command;
}

int ThumbnailsCommand::run()
{
    // The pool's code is the component's, as the editor's is; the document
    // below goes before the component, since its thumbnails are the
    // component's objects.
    LoadedComponent component(LoadedComponent::kAsLibrary);
    auto create = component.exported<ThumbsThreadPoolCreateFunction>(THUMBS_THREAD_POOL_CREATE);
    auto destroy = component.exported<ThumbsThreadPoolDestroyFunction>(THUMBS_THREAD_POOL_DESTROY);
    // Both are needed before a pool is made, since a pool the component creates is also destroyed
    // by its function.
    if (!create || !destroy)
        throw CliFailure(component.path() + ": the editing component lacks the thumbnail pool's factory " +
                         THUMBS_THREAD_POOL_CREATE);
    // The component loads the library from the folder above its own.
    if (!GetModuleHandleW(kImagingServicesLibrary))
        throw CliFailure("the imaging-services library " + CliUtf8(KVXString(kImagingServicesLibrary)) +
                         " was not found in the folder above the editing component's");
    HostDocument document;
    CliOpen(document, _package, _password);

    std::vector<QvSection*> sections;
    std::map<KVXString, std::string> titles;
    for (KVXApplicationFramework::KVXAppSection* section : document.sections())
        if (auto* host = dynamic_cast<QvSection*>(section)) {
            sections.push_back(host);
            KVXString name, title;
            host->name(name);
            host->getTitle(&title);
            // Finished jobs carry only the section's name, so the titles are gathered by name
            // before the threads start.
            titles[name] = CliUtf8(title);
        }

    HeldPool pool(create(), destroy);
    // A null pool from create() is caught here too; the unique_ptr does not call destroy for null.
    if (!pool || !pool->start(true))
        throw CliFailure("the thumbnail threads could not be started");
    for (QvSection* section : sections)
        pool->enqueue(section);
    size_t ended = 0;
    std::vector<std::string> unreadable;
    auto report = [&] {
        for (const ThumbsThreadPool::Finished& job : pool->takeFinished()) {
            const std::string& title = titles[job.sectionName];
            // Each finished job counts, even one that prints nothing: if the second of three is
            // kNotMade, the lines read 1 of 3 and then 3 of 3.
            ++ended;
            switch (job.outcome) {
            case ThumbnailOutcome::kMade:
                std::printf("thumbnail of %s (%zu of %zu sheets)\n", title.c_str(), ended, sections.size());
                break;
            case ThumbnailOutcome::kSkipped:
                std::printf("skipped %s (%zu of %zu sheets): %s\n", title.c_str(), ended, sections.size(),
                            job.reason.c_str());
                break;
            case ThumbnailOutcome::kUnreadable:
                std::fprintf(stderr, "kvxhost: sheet \"%s\": the image cannot be read: %s\n", title.c_str(),
                             job.reason.c_str());
                // Kept for the check before saving; a skipped sheet is not added and does not
                // prevent it.
                unreadable.push_back(title);
                break;
            case ThumbnailOutcome::kNotMade:
                break;
            }
        }
        std::fflush(stdout);
    };
    // With no sheets queued the loop is not entered at all.
    while (pool->servedCount() < sections.size()) {
        report();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pool->stop();
    // Jobs that finished after the loop's last report are still waiting to be taken, so a final
    // report collects them before the pool goes.
    report();
    pool.reset();

    // Half the thumbnails would pass for all of them: nothing is saved.
    const std::string target = _out.empty() ? _package : _out;
    if (!unreadable.empty())
        throw CliFailure(std::to_string(unreadable.size()) + " of " + std::to_string(sections.size()) +
                         " sheets have an image that cannot be read; " + target + " was not saved");

    // Only the sheets that got one count; the others had none to make.
    size_t thumbnails = 0;
    // A section's change state serves as the sign of a new thumbnail, so it has to be read before
    // the save and nothing else here may change a section.
    for (QvSection* section : sections)
        if (section->changeState()->changed())
            ++thumbnails;
    // The save also happens when the count is zero.
    CliSave(document, target);
    std::printf("saved %s with %zu thumbnail%s\n", target.c_str(), thumbnails, thumbnails == 1 ? "" : "s");
    return 0;
}

} // namespace KVXHost
