#ifndef KVX_TESTS_HOST_LEGACYCONVERTERSUPPORT_H
#define KVX_TESTS_HOST_LEGACYCONVERTERSUPPORT_H

// What the legacy converter's tests share: a temporary folder of each
// test's own for the conversions' temporary files, a conversion, the
// sheet's 2D streams and a reading of a stream object by object.
#include "TestSupport.h"

#include "QuillsetEditor/KvxConverter.h"
#include "host/Document.h"
#include "host/PackageReader.h"
#include "host/Y2DBuffer.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "y2d/stream/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// A binary drawing of the version, drawn by the function.
inline void kvxWriteDrawing(const std::string& path, int32_t version, const std::function<void(WT_Stream&)>& draw,
                            WT_Stream::File_Mode mode = WT_Stream::Write)
{
    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.set_file_mode(mode);
    stream.options().set_target_version(version, &stream);
    stream.options().allow_drawable_merging = false;
    ASSERT_EQ(stream.open(), WT_Result::Success);
    draw(stream);
    ASSERT_EQ(stream.close(), WT_Result::Success);
}

// The bytes of the resource as the package holds them.
inline std::string kvxResourceBytes(KVXHost::HostDocument& document, KVXToolkit::KVXResource* resource)
{
    if (!resource)
        return std::string();
    KVXCore::KVXPointer<KVXCore::KVXInputStream> bytes(document.reader()->extract(resource->href(), false));
    std::string data;
    char piece[65536];
    while (size_t got = bytes ? bytes->read(piece, sizeof piece) : 0)
        data.append(piece, got);
    return data;
}

// The first sheet's main 2D stream as the package holds it.
inline std::string kvxConvertedStream(KVXHost::HostDocument& document)
{
    return kvxResourceBytes(document, kvxSheetGraphics(document.sections()[0]->toolkitSection()));
}

inline std::string kvxFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// --- Reading a stream kind by kind ------------------------------------------

// One object as a reader hands it over: its kind and its ASCII form.
struct KVXSeenObject {
    std::string kind;
    std::string form;
};

inline std::vector<KVXSeenObject>* g_kvxSeen = nullptr;

// The object as a fresh ASCII stream of version 6.00 writes it.
inline std::string kvxAsciiForm(const WT_Object& object)
{
    std::string bytes;
    WT_Stream out;
    KVXHost::Y2DBuffer buffer(out, bytes);
    out.set_file_mode(WT_Stream::Write);
    out.options().set_target_version(600, &out);
    out.options().allow_binary_data = false;
    out.options().allow_drawable_merging = false;
    if (out.open() != WT_Result::Success)
        return "(not written)";
    size_t start = bytes.size();
    WT_Result result = object.serialize(out);
    std::string form = bytes.substr(start);
    out.close();
    if (result != WT_Result::Success)
        form += " (result " + std::to_string(int(result)) + ")";
    return form;
}

// Records each object read, then hands it to the action it had.
template <typename Kind>
struct KVXCensus {
    static const char* name;
    static WT_Result (*next)(Kind&, WT_Stream&);
    static WT_Result record(Kind& object, WT_Stream& stream)
    {
        // The object handed over is the stream's current one.
        g_kvxSeen->push_back({name, stream.object() ? kvxAsciiForm(*stream.object()) : std::string()});
        return next(object, stream);
    }
};
template <typename Kind>
const char* KVXCensus<Kind>::name = nullptr;
template <typename Kind>
WT_Result (*KVXCensus<Kind>::next)(Kind&, WT_Stream&) = nullptr;

// Every object of the stream, in stream order; the stream must read to its
// end.
inline std::vector<KVXSeenObject> kvxCensus(std::string bytes)
{
    std::vector<KVXSeenObject> seen;
    g_kvxSeen = &seen;
    WT_Stream stream;
    KVXHost::Y2DBuffer buffer(stream, bytes);
    stream.set_file_mode(WT_Stream::Read);
#define KVX_COUNT_KIND(Kind, action)                                                                          \
    KVXCensus<Kind>::name = #Kind;                                                                             \
    KVXCensus<Kind>::next = stream.action;                                                                     \
    stream.action = &KVXCensus<Kind>::record;
    WT_OBJECT_ACTIONS(KVX_COUNT_KIND)
#undef KVX_COUNT_KIND
    WT_Result result = stream.open();
    while (result == WT_Result::Success)
        result = stream.fetch_next_object();
    EXPECT_EQ(result, WT_Result::End_Of_Stream);
    stream.close();
    g_kvxSeen = nullptr;
    return seen;
}

// The stream in text, one object a line, bytes that are no text in hex.
inline std::string kvxDescribe(const std::vector<KVXSeenObject>& seen)
{
    std::string text;
    for (const KVXSeenObject& s : seen) {
        text += s.kind + "  ";
        for (char c : s.form) {
            if (c == '\r' || c == '\n' || c == '\t')
                text += ' ';
            else if (c >= 32 && c < 127)
                text += c;
            else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(uint8_t(c)));
                text += hex;
            }
        }
        text += "\n";
    }
    return text;
}

// What a conversion of the drawing made in the folder keeps: the drawing's
// objects before, the sheet's main stream's after. The document holds the
// package.
inline void kvxConvertAndRead(const std::function<void(const std::string&)>& make, KVXTestTempDir& dir,
                              const char* mode, KVXHost::HostDocument& document, std::vector<KVXSeenObject>& before,
                              std::vector<KVXSeenObject>& after)
{
    std::string source = dir.file("drawing.drw");
    std::string package = dir.file("drawing.kvx");
    make(source);
    before = kvxCensus(kvxFileBytes(source));
    ASSERT_EQ(kvxConvertDrawing(source, package, mode), S_OK);
    ASSERT_TRUE(document.load(KVXCore::KVXString(package.c_str())));
    after = kvxCensus(kvxConvertedStream(document));
}

inline std::string kvxTrace(const std::vector<KVXSeenObject>& before, const std::vector<KVXSeenObject>& after)
{
    return "drawing:\n" + kvxDescribe(before) + "converted:\n" + kvxDescribe(after);
}

#endif
