/*
 * Makes the thumbnail of one section on a pool thread. The constructor decides whether the section
 * qualifies; the run then waits until the pool releases or cancels it, extracts the image to a
 * temporary file, has the imaging library write a thumbnail file and adds that to the section as a
 * resource. Cancellation is cooperative: a flag is checked between the steps, and files made so
 * far are removed. The done signal, the finished message and the exited flag follow in that order,
 * and the pool relies on it.
 */
#include "QuillsetEditor/thumbnails/ThumbThread.h"

#include "QuillsetEditor/thumbnails/DiskResource.h"
#include "QuillsetEditor/thumbnails/ImagingServices.h"
#include "host/document/QvSection.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/Section.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/streams/TempFile.h"

#include <memory>

using KVXCore::KVXString;
using KVXToolkit::KVXImageResource;
namespace Role = KVXToolkit::KVXResourceRole;

namespace {

// Roles a sheet may carry beside its raster image and still get a thumbnail.
bool isMarkupRole(const KVXString& role)
{
    for (const char16_t* ignored : {Role::k2DVectorMarkup, Role::kDescriptor, Role::kNMXMarkup,
                                    Role::kMarkupObjectDefinition, u"markup private"})
        if (role == KVXString(ignored))
            return true;
    return false;
}

} // namespace

ThumbThread::ThumbThread(QvSection* section)
    : _section(section), _image(nullptr), _ready(false), _cancelled(false), _exited(false), _usable(true)
{
    auto* appSection = dynamic_cast<KVXApplicationFramework::KVXAppSection*>(section);
    KVXToolkit::KVXSection* package = appSection ? appSection->toolkitSection() : nullptr;
    bool found = false;
    if (package) {
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceKVIterator> all(package->allResourcesByRole());
        // One resource with a role that is neither raster overlay nor listed markup disqualifies
        // the section and ends the scan. A raster overlay plus a descriptor qualifies; markup
        // alone does not, because no image was found. With several raster images the last one is
        // kept.
        for (; _usable && all && all->valid(); all->next()) {
            KVXToolkit::KVXResource* resource = all->value();
            if (resource->role() == KVXString(Role::kRasterOverlay)) {
                if (auto* image = dynamic_cast<KVXImageResource*>(resource)) {
                    _image = image;
                    found = true;
                }
            } else if (!isMarkupRole(resource->role())) {
                _usable = false;
            }
        }
    }
    _usable = _usable && found;
    // An unusable job returns before its signals are initialised, so it must not be run, released
    // or cancelled.
    if (!_usable) {
        _image = nullptr;
        return;
    }
    _start.init();
    _done.init();
}

ThumbThread::~ThumbThread() = default;

bool ThumbThread::isPngThumbnailType(const KVXString& mimeType)
{
    return mimeType == KVXString(kThumbnailMimeType) || mimeType == KVXString(kLegacyThumbnailMimeType);
}

void ThumbThread::release()
{
    // The flag is stored before the signal is raised, so the woken job finds it set.
    _ready.store(true, std::memory_order_release);
    _start.raise();
}

void ThumbThread::cancel()
{
    // Raises the same signal as release; the job tells the two apart by the flags.
    _cancelled.store(true, std::memory_order_release);
    _start.raise();
}

void ThumbThread::run()
{
    try {
        _work();
    } catch (...) {
        // Whatever escapes still ends the job, so a pool waiting on it goes on.
        _done.raise();
    }
    // The last touch of the job: the pool deletes it once it sees this.
    _exited.store(true, std::memory_order_release);
}

void ThumbThread::_work()
{
    // The finished message carries this name, and the pool looks up the job in its map by it.
    if (!_section || _section->getName(&_name) < 0)
        _name = KVXString();
    _start.wait(0);
    if (!_ready.load(std::memory_order_acquire) || !_section || isCancelled())
        return _finish(true);

    KVXString imagePath;
    if (_section->extractResource(_image->href(), &imagePath) < 0)
        return _finish(!isCancelled(), ThumbnailOutcome::kUnreadable, "the image cannot be taken out of the package");
    if (isCancelled()) {
        deleteTempFile(KVXCore::KVXFile(imagePath));
        return _finish(false);
    }
    ThumbnailOutcome outcome = ThumbnailOutcome::kNotMade;
    std::string reason;
    try {
        outcome = _makeThumbnail(imagePath, reason);
    } catch (...) {
        // The extracted copy belongs to this job, so it is removed before the exception goes on to
        // run, which raises the done signal.
        deleteTempFile(KVXCore::KVXFile(imagePath));
        throw;
    }
    deleteTempFile(KVXCore::KVXFile(imagePath));
    _finish(!isCancelled(), outcome, std::move(reason));
}

ThumbnailOutcome ThumbThread::_makeThumbnail(const KVXString& imagePath, std::string& reason)
{
    std::unique_ptr<KVXCore::KVXTempFile> temp(KVXCore::KVXTempFile::Create(KVXString(kTempFilePrefix), false));
    const KVXCore::KVXFile thumbnail = temp ? temp->file() : KVXCore::KVXFile();
    // Just the path is needed from here on; the temp object is gone before the library writes to
    // that path.
    temp.reset();
    if (thumbnail.name().isEmpty()) {
        reason = "no temporary file could be made for the thumbnail";
        return ThumbnailOutcome::kUnreadable;
    }
    int width = 0, height = 0, depth = 0;
    const HRESULT made =
        ImagingServices::ImageFileToThumbnailFile(imagePath, thumbnail.name(), &width, &height, &depth, reason);
    if (made < 0) {
        // Nothing refers to the empty file: it would only pile up.
        deleteTempFile(thumbnail);
        // A library that gives no reason still yields a text with the code in decimal:
        // kThumbnailSkipped, 0x80070032, reads as -2147024846.
        if (reason.empty())
            reason = "the imaging services failed (" + std::to_string(made) + ")";
        return made == kThumbnailSkipped ? ThumbnailOutcome::kSkipped : ThumbnailOutcome::kUnreadable;
    }
    // No resource owns the thumbnail file yet, so a cancelled job has to remove it itself.
    if (isCancelled()) {
        deleteTempFile(thumbnail);
        return ThumbnailOutcome::kNotMade;
    }
    // From here the file is deleted together with the resource, also when one of the calls below
    // throws.
    std::unique_ptr<DiskResource<KVXImageResource>> resource(new DiskResource<KVXImageResource>(
        thumbnail, true, KVXString(kThumbnailTitle), KVXString(Role::kThumbnail), KVXString(kThumbnailMimeType),
        KVXString(), KVXString(), KVXString(), KVXString()));
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The extents run from the origin to the pixel size: 200 by 150 gives 0, 0, 200, 150.
    const double extents[4] = {0, 0, double(width), double(height)};
    resource->setGraphicAttributes(identity, extents, nullptr, true, 0, 0, 0);
    resource->setImageAttributes(static_cast<uint8_t>(depth), false, false, 0, nullptr);
    _section->addResource(resource.release());
    return ThumbnailOutcome::kMade;
}

void ThumbThread::_finish(bool sendMessage, ThumbnailOutcome outcome, std::string reason)
{
    // Done comes first, so a cancel pass holding the pool's map is not
    // blocked by the handler of the message.
    _done.raise();
    // A job cancelled while working sends nothing; the pool's cancel pass counts it instead.
    if (!sendMessage)
        return;
    ThumbThreadFinishedMessage message(_name, outcome, std::move(reason));
    // The pool's handler runs inside this call, on the job's own thread, so the job must outlive
    // it.
    dispatch(&message, nullptr);
}
