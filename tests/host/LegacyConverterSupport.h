#ifndef KVX_TESTS_HOST_LEGACYCONVERTERSUPPORT_H
#define KVX_TESTS_HOST_LEGACYCONVERTERSUPPORT_H

// What the legacy converter's tests share: a temporary folder of each
// test's own for the conversions' temporary files, a conversion, and the
// sheet's main 2D stream.
#include "TestSupport.h"

#include "QuillsetEditor/KvxConverter.h"
#include "kvxcore/Pointer.h"
#include "kvx/package/GraphicResource.h"
#include "kvx/package/Resource.h"
#include "kvx/package/Section.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// Conversions make their temporary files in a folder of the test's own, so
// files other programs create in the shared temporary folder cannot be taken
// for leftovers.
class LegacyConverter : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        _hadPrevious = base != nullptr;
        _previous = base ? base : "";
        _folder = std::make_unique<KVXTestTempDir>();
        setenv("TMPDIR", _folder->path().c_str(), 1);
    }
    void TearDown() override
    {
        if (_hadPrevious)
            setenv("TMPDIR", _previous.c_str(), 1);
        else
            unsetenv("TMPDIR");
        _folder.reset();
    }

private:
    std::unique_ptr<KVXTestTempDir> _folder;
    std::string _previous;
    bool _hadPrevious = false;
};

// Converts the drawing into the package, naming the sheet "sheet".
inline HRESULT kvxConvertDrawing(const std::string& source, const std::string& package, const char* mode)
{
    KvxConverter::CKvxConverter converter;
    return converter.Convert(KVXCore::KVXString(source.c_str()), KVXCore::KVXString(package.c_str()),
                             KVXCore::KVXString("sheet"), KVXCore::KVXString(mode), KVXCore::KVXString());
}

// The sheet's main graphics, the converted drawing; none when it has none.
inline KVXToolkit::KVXGraphicResource* kvxSheetGraphics(KVXToolkit::KVXSection* sheet)
{
    KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> resources(
        sheet->getResourcesByHREF());
    for (; resources && resources->valid(); resources->next())
        if (resources->value()->role() == KVXCore::KVXString(u"2d streaming graphics"))
            return dynamic_cast<KVXToolkit::KVXGraphicResource*>(resources->value());
    return nullptr;
}

#endif
