#ifndef KVXHOST_INTERFACES_DOCUMENTINTERFACES_H
#define KVXHOST_INTERFACES_DOCUMENTINTERFACES_H

#include <string>

// What the host's documents take from the component beside their document
// editor: the converter through which a document made for a drop reads a
// file that is no package (a raster image) as a one-sheet package. The
// component hands a document one when it makes the document's editor; the
// documents made from it keep the same.
class QvPackageConverter {
public:
    // Writes the file as a package at packagePath (a file that exists and
    // is overwritten); false when the file is none the converter reads.
    virtual bool convertToPackage(const std::u16string& file, const std::u16string& packagePath) = 0;

protected:
    ~QvPackageConverter() = default;
};

#endif
