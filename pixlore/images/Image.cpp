/*
 * Ties an image implementation's lifetime to its handle and to the session's register, skipping
 * registration when there is no session.
 */
#include "pixlore/images/Image.h"

#include "pixlore/images/ImageRep.h"
#include "pixlore/images/StaticImage.h"
#include "pixlore/session/PIXLORESession.h"

#include <memory>

namespace Pixlore {

namespace {

void registerWithSession(ImageRep* image)
{
    if (PIXLORESession* session = PIXLORESession::getSession())
        session->registerImage(image);
}

} // namespace

Image::Image(void* pixels, int32_t bufferBytes, int32_t rowStride, const Size& size, const DataModel& model)
    : _representation(nullptr)
{
    // Held by a smart pointer until registered, so an exception on the way deletes the image.
    std::unique_ptr<StaticImage> image(new StaticImage);
    image->construct(pixels, bufferBytes, rowStride, size, model);
    registerWithSession(image.get());
    _representation = image.release();
}

Image::Image(ImageRep* representation) : _representation(representation)
{
    registerWithSession(_representation);
}

Image::~Image()
{
    // Unregistering comes first so that the session never lists a deleted image.
    if (PIXLORESession* session = PIXLORESession::getSession())
        session->unregisterImage(_representation);
    delete _representation;
}

} // namespace Pixlore
