#ifndef PIXLORE_FILES_REORIENTFILTER_H
#define PIXLORE_FILES_REORIENTFILTER_H

#include "pixlore/models/ImageFilter.h"

#include <memory>

namespace Pixlore {

class TiledImage;

// Delivers a frame's rows upright: the rows stored in orientation 1 to 7
// are laid into an image the way a tiled image built from the file lays
// them (4 to 7 exchange width and height), and read back from it.
class ReorientFilter : public ImageFilter {
public:
    // Takes the input; orientation 0 passes it through.
    ReorientFilter(RowProviderInterface* input, int32_t orientation);
    ~ReorientFilter() override;

    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;
    bool isValid() override;

private:
    std::unique_ptr<TiledImage> _image;              // the rows as laid out, when reoriented
    std::unique_ptr<RowProviderInterface> _composed; // read from it; goes before it
    RowProviderInterface* _source = nullptr;         // one of the two, or the input
    int32_t _rowsRemaining = 0;
};

} // namespace Pixlore

#endif
