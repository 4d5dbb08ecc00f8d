#include "pixlore/files/ReorientFilter.h"

#include "pixlore/images/TiledImage.h"

namespace Pixlore {

ReorientFilter::ReorientFilter(RowProviderInterface* input, int32_t orientation)
{
    if (!input)
        return;
    if (orientation < 1 || orientation > 7) {
        if (!addInput(input))
            return;
        _source = input;
        init(input->getSize());
    } else {
        // The same layout as an image built from the file, so that the
        // oriented size and the pixels agree with it.
        _image.reset(new TiledImage);
        _image->construct(input, orientation, kFileTileSize);
        _composed.reset(_image->read(*_image->getSize(), PixelPoint{0, 0}, 4));
        _source = _composed.get();
        if (!_source)
            return;
        init(_source->getSize(), *_source->getDataModel());
    }
    _rowsRemaining = _source->rowsRemaining();
}

ReorientFilter::~ReorientFilter() = default;

bool ReorientFilter::isValid()
{
    return _source && _source->isValid();
}

void ReorientFilter::getNextRow(DataBuffer& row)
{
    if (!_source || _rowsRemaining <= 0)
        return;
    _source->getNextRow(row);
    --_rowsRemaining;
}

int32_t ReorientFilter::rowsRemaining()
{
    return _rowsRemaining;
}

} // namespace Pixlore
