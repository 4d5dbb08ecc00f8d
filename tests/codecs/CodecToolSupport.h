#ifndef TESTS_CODECS_CODECTOOLSUPPORT_H
#define TESTS_CODECS_CODECTOOLSUPPORT_H

// What the tests of the library-backed codecs share: the outside tools
// that make fixtures and read what the codecs write, and a stream in memory.
#include "CodecTestSupport.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace CodecTest {

// Debian's Python, which has PIL.
inline const char* python()
{
    return "/usr/bin/python3";
}

// Whether a program is on the path.
inline bool haveTool(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOL(tool)                                                                                            \
    do {                                                                                                              \
        if (!CodecTest::haveTool(tool))                                                                               \
            GTEST_SKIP() << tool << " is not installed";                                                              \
    } while (0)

// Runs a shell command; its standard output, and its exit status in status.
inline std::string run(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    int result = pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A stream over bytes in memory: reads deliver at most `chunk` bytes a call,
// writes fail once `writeLimit` bytes are held, and closes are counted.
class MemoryStream : public Pixlore::DataStreamInterface {
public:
    explicit MemoryStream(std::string bytes = std::string()) : bytes(std::move(bytes)) {}

    void read(int32_t count, void* buffer, int32_t& delivered) override
    {
        size_t left = bytes.size() - std::min(position, bytes.size());
        size_t take = std::min({left, static_cast<size_t>(std::max(count, 0)), chunk});
        std::memcpy(buffer, bytes.data() + position, take);
        position += take;
        delivered = static_cast<int32_t>(take);
    }
    bool write(int32_t count, const void* data) override
    {
        if (bytes.size() + static_cast<size_t>(count) > writeLimit)
            return false;
        bytes.append(static_cast<const char*>(data), static_cast<size_t>(count));
        return true;
    }
    bool open(int32_t) override { return true; }
    bool rewind() override
    {
        ++rewinds;
        position = 0;
        return true;
    }
    void close() override { ++closes; }

    std::string bytes;
    size_t position = 0;
    size_t chunk = size_t(-1);
    size_t writeLimit = size_t(-1);
    int closes = 0;
    int rewinds = 0;
};

// A read file with its frame; members go in reverse order, the frame first.
struct OpenImage {
    std::unique_ptr<Pixlore::ReadImageFileInterface> file;
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame;
};

inline OpenImage openImage(Pixlore::ImageFormatCodec& codec, const std::string& path)
{
    OpenImage image;
    image.file.reset(codec.openReadFile(PixloreTest::pathSpecifier(path)));
    if (image.file && image.file->isValid())
        image.frame.reset(image.file->openFrame(0));
    return image;
}

// Every row a new iterator of the frame delivers, one after another.
inline std::string decodeAll(Pixlore::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame.getRowIterator());
    std::string all;
    for (const std::string& row : drain(*rows))
        all += row;
    return all;
}

// The members of a property list, as clones the caller owns.
inline std::vector<std::unique_ptr<Pixlore::FormatCodecPropertyInterface>>
membersOf(Pixlore::FormatCodecPropertySetIterator* list)
{
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> owned(list);
    std::vector<std::unique_ptr<Pixlore::FormatCodecPropertyInterface>> members;
    for (owned->start(); !owned->isDone(); owned->next())
        members.emplace_back(owned->getCurrent()->clone());
    return members;
}

// The members of one class, in list order; they stay the vector's.
template <class Property>
std::vector<const Property*> ofClass(const std::vector<std::unique_ptr<Pixlore::FormatCodecPropertyInterface>>& members)
{
    std::vector<const Property*> found;
    for (const auto& member : members) {
        if (const Property* typed = dynamic_cast<const Property*>(member.get()))
            found.push_back(typed);
    }
    return found;
}

// The property as the class it should have, owned; null (and the property
// deleted) for another class.
template <class Property>
std::unique_ptr<Property> takeAs(Pixlore::FormatCodecPropertyInterface* property)
{
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> owned(property);
    Property* typed = dynamic_cast<Property*>(owned.get());
    if (typed)
        owned.release();
    return std::unique_ptr<Property>(typed);
}

inline std::string valueOf(const Pixlore::FormatCodecStringProperty& text)
{
    Pixlore::StringBuffer value;
    text.getValue(value);
    return PixloreTest::bytesOf(value);
}

// A copy of the first item whose field holds the key, so that it outlives
// the list it came from.
template <class Item, class Key>
std::optional<Item> findFirst(const std::vector<Item>& items, Key Item::*field, const Key& key)
{
    for (const Item& item : items) {
        if (item.*field == key)
            return item;
    }
    return std::nullopt;
}

// A file and what the codec's identifyFile is to answer for it.
struct IdentifyCase {
    Pixlore::FileSpecifier file;
    int32_t expected;
};

// Expects the codec's answer for every case, and then what no codec
// recognises: a missing file of the scratch folder, the folder itself, an
// empty path, and an existing file named by a specifier that is no path.
inline void expectIdentifies(Pixlore::ImageFormatCodec& codec, std::vector<IdentifyCase> cases,
                             const PixloreTest::ScratchFolder& scratch, const std::string& missingName,
                             const std::string& existingPath)
{
    const int32_t no = Pixlore::ImageFormatCodec::kNotRecognised;
    cases.push_back({PixloreTest::pathSpecifier(scratch.file(missingName)), no});
    cases.push_back({PixloreTest::pathSpecifier(scratch.path()), no});
    cases.push_back({PixloreTest::pathSpecifier(""), no});
    cases.push_back({Pixlore::FileSpecifier(PixloreTest::narrowText(existingPath), 1), no});
    for (const IdentifyCase& one : cases)
        EXPECT_EQ(codec.identifyFile(one.file, nullptr), one.expected) << PixloreTest::bytesOf(one.file.path());
}

// A folder of fixtures that a script of the test folder makes with the
// outside tools: script <folder>.
inline std::string makeFixtures(const PixloreTest::ScratchFolder& folder, const std::string& script)
{
    const std::string command = std::string(python()) + " " +
                                quoted(std::string(KVX_SOURCE_DIR) + "/tests/" + script) + " " +
                                quoted(folder.path());
    return std::system(command.c_str()) == 0 ? folder.path() : std::string();
}

struct Resolution {
    double x = 0;
    double y = 0;
    int32_t unit = -1;
};

// A frame's density, of the codec's class; unit -1 without one.
template <class Density>
Resolution densityOf(Pixlore::ReadImageFileFrameInterface& frame)
{
    Resolution resolution;
    auto density = takeAs<Density>(frame.getProperty(Pixlore::FormatCodecPropertyInterface::kDensity));
    if (density) {
        density->getResolution(resolution.x, resolution.y);
        density->getUnit(resolution.unit);
    }
    return resolution;
}

// An image to write, described as the write descriptor describes one.
struct Picture {
    int32_t kind = 1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;
    int32_t bitsUsed = 32;
    std::string palette; // red, green, blue triples
    std::vector<std::string> rows;
    std::vector<const Pixlore::FormatCodecPropertyInterface*> properties;
};

inline void describe(Pixlore::WriteImageFileFrameInterface& frame, const Picture& picture)
{
    frame.setColorModelKind(picture.kind);
    frame.setSize(picture.height, picture.width);
    frame.setBitsPerPixel(picture.bitsPerPixel);
    frame.setBitsUsedPerPixel(picture.bitsUsed);
    if (!picture.palette.empty()) {
        frame.setPaletteCount(static_cast<int32_t>(picture.palette.size() / 3));
        frame.setPalette(reinterpret_cast<const uint8_t*>(picture.palette.data()));
    }
    for (const Pixlore::FormatCodecPropertyInterface* property : picture.properties)
        EXPECT_TRUE(property && frame.setProperty(property));
}

// A new frame of the file, described and written from the picture's rows.
inline int32_t writePicture(Pixlore::WriteImageFileInterface& file, const Picture& picture)
{
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file.createFrame());
    describe(*frame, picture);
    MemoryRows rows(picture.width, static_cast<int32_t>(picture.rows[0].size()), picture.rows);
    return file.writeFrame(frame.get(), &rows);
}

// The picture written by the codec to a new file at path.
inline void writeFileOf(Pixlore::ImageFormatCodec& codec, const std::string& path, const Picture& picture)
{
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
    EXPECT_EQ(writePicture(*file, picture), 0);
}

} // namespace CodecTest

#endif
