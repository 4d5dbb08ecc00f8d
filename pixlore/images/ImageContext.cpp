/*
 * Lets contexts and their image be deleted in either order. Both sides meet at a shared anchor,
 * whose lock is taken before the registry's own; the context's destructor and detachAll enter
 * through it.
 */
#include "pixlore/images/ImageContext.h"

#include "pixlore/images/ImageRep.h"

namespace Pixlore {

ImageContextRep::~ImageContextRep() = default;

ImageContextImp::~ImageContextImp()
{
    if (_anchor)
        _anchor->withImage([this](ImageImp* image) {
            if (image)
                image->removeContext(_registryId);
        });
}

// The answer can be outdated once the lock is released; work on the image belongs inside
// withImage.
bool ImageContextImp::isImageAlive()
{
    bool alive = false;
    if (_anchor)
        _anchor->withImage([&alive](ImageImp* image) { alive = image != nullptr; });
    return alive;
}

ImageContextRegistry::ImageContextRegistry(ImageImp* image)
    : _contexts(0x7fffffff), _anchor(std::make_shared<ImageContextAnchor>(image))
{
    _contexts.ensureLock();
}

ImageContextRegistry::~ImageContextRegistry()
{
    detachAll();
    _contexts.clear();
}

ImageContextImp* ImageContextRegistry::adopt(ImageContextImp* context)
{
    if (!context)
        return nullptr;
    int32_t id;
    _contexts.lock();
    try {
        id = _contexts.add(context);
    } catch (...) {
        // The registry owns the context from the call on, even on failure. It has no anchor yet,
        // so deleting it touches no image.
        _contexts.unlock();
        delete context;
        throw;
    }
    _contexts.unlock();
    context->setRegistryId(id);
    context->setAnchor(_anchor);
    return context;
}

void ImageContextRegistry::remove(int32_t id)
{
    _contexts.lock();
    _contexts.remove(id);
    _contexts.unlock();
}

int32_t ImageContextRegistry::getCount()
{
    _contexts.lock();
    int32_t count = _contexts.getCount();
    _contexts.unlock();
    return count;
}

void ImageContextRegistry::detachAll()
{
    // A context being deleted meanwhile either left the registry already or
    // waits on the anchor and then finds the image gone.
    _anchor->detach([this] {
        _contexts.lock();
        while (_contexts.getCount() > 0) {
            void* context = _contexts.getAt(0);
            // The anchor's mutex is held and not recursive, so imageGone must not call withImage
            // or isImageAlive.
            static_cast<ImageContextImp*>(context)->imageGone();
            _contexts.removeObject(context);
        }
        _contexts.unlock();
    });
}

} // namespace Pixlore
