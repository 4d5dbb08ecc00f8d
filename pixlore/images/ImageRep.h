#ifndef PIXLORE_IMAGES_IMAGEREP_H
#define PIXLORE_IMAGES_IMAGEREP_H

#include "pixlore/models/PixelRegion.h"
#include "pixlore/models/PixelValue.h"

#include <cstdint>

namespace Pixlore {

class DataModel;
class FileReadDescriptor;
class ImageContextRep;
class RowProviderInterface;

// Told after a tile of an image has been stored. Reactors stay their
// registrant's; the image never deletes one.
class ImageReactorInterface {
public:
    virtual ~ImageReactorInterface();
    virtual void tileModified(int32_t tileRow, int32_t tileColumn);
};

// Tile size codes of the constructors: 0 to 4 pick a square tile edge of 64
// to 1024 pixels; 5 asks for the file's own edge where the model allows it,
// 6 for the model's default (outside the file constructor both mean the default).
enum TileSizeCode : int32_t { kFileTileSize = 5, kDefaultTileSize = 6 };

// Access modes of contexts: 1 read-write, anything else read-only.
enum AccessMode : int32_t { kReadWriteAccess = 1 };

// The implementation behind an image handle: a rectangle of pixels described
// by one data model. Failures raise ImageConstructionException (construction)
// or ImageException (a built image), thrown as pointers.
//
// Regions are a size and an origin and cover origin to origin + size - 1.
// The regions of createContext and read must lie inside the image (code 0);
// paste and blend write only the part of their rectangle inside the image.
class ImageRep {
public:
    virtual ~ImageRep();

    // Each construct form answers the image itself, or null (changing
    // nothing) when the implementation does not support it. Tiled images
    // support every form but the buffer one; static images only that one.
    virtual ImageRep* construct(const FileReadDescriptor& file, int32_t tileSizeCode) = 0;
    // Takes the provider; orientations 4 to 7 take its rows as columns.
    virtual ImageRep* construct(RowProviderInterface* rows, int32_t orientation, int32_t tileSizeCode) = 0;
    // Over the caller's buffer, which stays the caller's.
    virtual ImageRep* construct(void* buffer, int32_t bufferBytes, int32_t rowStride, const Size& size,
                                const DataModel& model) = 0;
    // Blank, every pixel the clear colour.
    virtual ImageRep* construct(const Size& size, const DataModel& model, const PixelValue& clearColor,
                                int32_t tileSizeCode) = 0;
    // A copy sharing the other image's tiles until either stores into one.
    virtual ImageRep* construct(const ImageRep& other) = 0;

    virtual bool isSameImage(const ImageRep* other) const = 0;
    virtual const Size* getSize() const = 0;
    // The number of tiles, and the rows and columns of the grid.
    virtual int32_t getTileGrid(int32_t& rows, int32_t& columns) const = 0;
    virtual Size getTileSize() const = 0;
    // Views of the image's own members.
    virtual DataModel* getDataModel() const = 0;
    virtual FileReadDescriptor* getSourceDescriptor() const = 0;
    virtual PixelValue* getClearColor() = 0;
    virtual void setClearColor(const PixelValue& color) = 0;
    virtual bool isValid() const = 0;
    virtual bool isModified() const = 0;
    virtual bool isStatic() const = 0;
    // A model of the same data type; the pixels stay as they are.
    virtual void setDataModel(const DataModel& model) = 0;
    // A new context the caller deletes before the image; null when no
    // context can be made.
    virtual ImageContextRep* createContext(int32_t accessMode, const Size& size, const PixelPoint& origin,
                                           int32_t cacheTiles) = 0;
    // A new provider of the region's rows that the caller deletes before the
    // image; null for an orientation outside 0 to 7 (tiled images).
    virtual RowProviderInterface* read(const Size& size, const PixelPoint& origin, int32_t orientation) = 0;
    // Orientation 4: the rows as stored.
    virtual RowProviderInterface* read(const Size& size, const PixelPoint& origin) = 0;
    virtual void clear() = 0;
    // Both take the provider and delete it once done.
    virtual void paste(RowProviderInterface* source, const PixelPoint& at, bool transparent) = 0;
    // RGB images only; opacity 0 to 255.
    virtual void blend(RowProviderInterface* source, const PixelPoint& at, int32_t opacity, bool transparent) = 0;
    virtual void addReactor(ImageReactorInterface* reactor) = 0;
    virtual void removeReactor(ImageReactorInterface* reactor) = 0;
    // Whether tile access is unlocked now.
    virtual bool setUnlockedTileAccess(bool unlocked) = 0;
};

// The images the session registers, which keep registries of their contexts.
class ImageImp : public ImageRep {
public:
    using ImageRep::paste;

    // The id under which the session registered the image.
    virtual int32_t getRegistryId() const = 0;
    virtual void setRegistryId(int32_t id) = 0;
    // Called by a context that is being destroyed.
    virtual void removeContext(int32_t contextId) = 0;
    // Each row of the provider becomes a column of the image, from column
    // at.x on, its pixels running from the bottom of the pasted rectangle up.
    virtual void paste(RowProviderInterface* source, const PixelPoint& at) = 0;
};

} // namespace Pixlore

#endif
