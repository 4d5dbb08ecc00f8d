/*
 * Provides what thumbnail tests need around the job: files and images on disk, a section that
 * records calls, a gate to hold a job at a known point, a collector of finished messages and a
 * loader for the imaging library. A test fills a TestSection with resources and can hand it a
 * Gate; extraction then blocks there until the test opens it. The section is used from several
 * threads, so its records are kept under a mutex or in an atomic, and extractedFiles() hands out a
 * copy.
 */
#ifndef TESTS_THUMBNAILS_THUMBNAILTESTSUPPORT_H
#define TESTS_THUMBNAILS_THUMBNAILTESTSUPPORT_H

#include "QuillsetEditor/thumbnails/ImagingServices.h"
#include "QuillsetEditor/thumbnails/ThumbThreadFinishedMessage.h"
#include "host/document/QvSection.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/Section.h"
#include "kvxcore/files/FileName.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/streams/TempFile.h"
#include "platform/win/Library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ThumbnailTest {

inline std::string utf8(const KVXCore::KVXString& text)
{
    return KVXCore::KVXFileNameToUTF8(text);
}

inline bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

inline std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A folder of its own for the test's files, removed at the end.
class Folder {
public:
    Folder()
    {
        // mkdtemp overwrites the X characters in place, so the name has to be a writable array and
        // not a literal.
        char name[] = "/tmp/thumbtestXXXXXX";
        _path = ::mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + _path + "'").c_str()); }
    std::string file(const std::string& name) const { return _path + "/" + name; }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// An image made by ImageMagick.
inline std::string makeImage(const Folder& folder, const std::string& name, const std::string& spec)
{
    const std::string path = folder.file(name);
    // The spec goes to the shell unquoted, so it can hold several arguments. A failed command is
    // reported, but the path is returned all the same.
    const std::string command = "convert " + spec + " '" + path + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// Opens until closed; waiters pass once it is open.
class Gate {
public:
    // There is no way to close the gate again; later callers of pass() go straight through.
    void open()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The arrival is counted before waiting, so awaitArrivals() can see a caller that is still
        // held. Both kinds of waiter share one condition, so notify_all is needed: a single
        // wake-up could reach the wrong one.
        ++_arrived;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _open; });
    }
    // Until count callers have come to the gate.
    void awaitArrivals(int count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The count is a running total and does not fall when callers leave the gate.
        _changed.wait(lock, [&] { return _arrived >= count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _open = false;
    int _arrived = 0;
};

// A host section over a sheet whose resources the test chooses; it records
// what the thumbnail job asks of it.
class TestSection : public QvSection {
public:
    explicit TestSection(const char16_t* name) : QvSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"))
    {
        setToolkitSection(new KVXToolkit::KVXSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"),
                                                     KVXCore::KVXString(name), KVXCore::KVXString(u"Sheet"), nullptr));
    }

    // A resource of the role; an image when its bytes come from a file.
    void addOfRole(const char16_t* role, const std::string& imageFile = std::string())
    {
        KVXToolkit::KVXResource* resource = nullptr;
        if (!imageFile.empty()) {
            auto* image = new KVXToolkit::KVXImageResource(KVXCore::KVXString(u"Image"), KVXCore::KVXString(role),
                                                           KVXCore::KVXString(u"image/png"), KVXCore::KVXString(),
                                                           KVXCore::KVXString(), KVXCore::KVXString(),
                                                           KVXCore::KVXString());
            image->setHref(KVXCore::KVXString(u"image.png"));
            // There is one file for the whole section: a second image replaces the first, and both
            // answer to "image.png".
            _imageFile = imageFile;
            resource = image;
        } else {
            resource = new KVXToolkit::KVXResource(KVXCore::KVXString(u"Other"), KVXCore::KVXString(role),
                                                   KVXCore::KVXString(u"application/octet-stream"),
                                                   KVXCore::KVXString(role));
        }
        // Goes straight to the toolkit section, so preparing a test does not set off afterAdd.
        toolkitSection()->addResource(resource, true, false, false, nullptr);
    }

    HRESULT getName(KVXCore::KVXString* name) override
    {
        {
            // The inner block releases the mutex before the base class is called.
            std::lock_guard<std::mutex> lock(_mutex);
            nameThreads.insert(std::this_thread::get_id());
        }
        return QvSection::getName(name);
    }

    // The image file copied to a new local file, as the host does.
    HRESULT extractResource(const KVXCore::KVXString& href, KVXCore::KVXString* path) override
    {
        // Counted before the gate and before any failure, so held and refused requests are
        // included. The mutex is not taken until the end, so a thread held at the gate does not
        // block getName() or extractedFiles().
        ++extractions;
        if (gate)
            gate->pass();
        if (_imageFile.empty() || href != KVXCore::KVXString(u"image.png"))
            return E_FAIL;
        std::unique_ptr<KVXCore::KVXTempFile> local(KVXCore::KVXTempFile::Create(KVXCore::KVXString("local"), false));
        const std::string bytes = readFile(_imageFile);
        local->getOutputStream()->write(bytes.data(), bytes.size());
        *path = local->file().name();
        std::lock_guard<std::mutex> lock(_mutex);
        extracted.push_back(utf8(*path));
        return S_OK;
    }

    HRESULT addResource(KVXToolkit::KVXResource* resource) override
    {
        HRESULT result = QvSection::addResource(resource);
        // Runs on the adding thread once the base class has returned, so the callback sees the
        // outcome of the addition.
        if (afterAdd)
            afterAdd();
        return result;
    }

    // The thumbnail resources the section holds.
    std::vector<KVXToolkit::KVXImageResource*> thumbnails()
    {
        std::vector<KVXToolkit::KVXImageResource*> found;
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceIterator> all(
            toolkitSection()->resourcesOfRole(KVXCore::KVXString(u"thumbnail")));
        // A null iterator gives an empty list, and resources of the role that are not images are
        // passed over.
        for (; all && all->valid(); all->next())
            if (auto* image = dynamic_cast<KVXToolkit::KVXImageResource*>(all->get()))
                found.push_back(image);
        return found;
    }

    std::vector<std::string> extractedFiles()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return extracted;
    }

    // Atomic because it is raised outside the mutex.
    std::atomic<int> extractions{0};
    // Not owned. It has to outlive any extraction that may be waiting on it; null means no
    // waiting.
    Gate* gate = nullptr;
    std::function<void()> afterAdd;
    // Written under the private mutex but open to direct reading, so look at it only when no job
    // can still be calling getName().
    std::set<std::thread::id> nameThreads;
    std::vector<std::string> extracted;

private:
    std::mutex _mutex;
    std::string _imageFile;
};

// Keeps the finished messages a job sends.
class FinishedSpy : public ThumbThreadFinishedMessage::Handler {
public:
    using ThumbThreadFinishedMessage::Handler::handle;
    KVXApplicationFramework::KVXAppMessage::Response* handle(ThumbThreadFinishedMessage* message) override
    {
        // No lock guards the list, so messages must not arrive while a test reads it.
        names.push_back(utf8(message->sectionName()));
        return nullptr;
    }
    std::vector<std::string> names;
};

// The imaging-services library loaded for the test's life, or none.
class ImagingLibrary {
public:
    explicit ImagingLibrary(bool load)
    {
        HMODULE module = load ? LoadLibraryA(KVX_IMAGING_LIBRARY) : nullptr;
        if (load) {
            EXPECT_NE(module, nullptr);
        }
        // The null of an unloaded library is installed too, so a module set earlier is out of use
        // for this object's life.
        _previous = setImagingServicesModule(module);
    }
    ~ImagingLibrary()
    {
        // The earlier module is put back before the library is freed, so the setting does not
        // point at an unloaded module. What is freed is whatever was installed at that moment, so
        // such objects have to be nested.
        HMODULE module = setImagingServicesModule(_previous);
        if (module)
            FreeLibrary(module);
    }

private:
    HMODULE _previous;
};

} // namespace ThumbnailTest

#endif
