/*
 * Test doubles for both sides of a codec: a codec steered through its public fields, and an
 * iterator that supplies rows from memory. A test sets the fields, passes the object to the code
 * under test and then reads the counters. drain takes the consumer's side and collects the rows of
 * an iterator through the sequence start, getRow and next for each row, then finish.
 */
#ifndef TESTS_CODECS_CODECTESTSUPPORT_H
#define TESTS_CODECS_CODECTESTSUPPORT_H

#include "PixloreTestSupport.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/CodecVersion.h"
#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace CodecTest {

// Anything at the path, a dangling link included.
inline bool exists(const std::string& path)
{
    // Any failure of lstat counts as absent, such as a parent folder that may not be searched.
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// A codec that answers what it is told and counts what it is asked.
class StubCodec : public Pixlore::ImageFormatCodec {
public:
    // The default text has interface major 4, which the registry accepts. Only the pointer is
    // kept, so the text must outlive the codec, as a literal does.
    explicit StubCodec(const char* version = ",4,0,1,0,0068,0002,StubFormatCodec,TESTBUILD")
        : version(version)
    {
    }

    void getVersion(int32_t& major, int32_t& minor, int32_t& build) const override
    {
        Pixlore::readCodecVersion(version, major, minor, build);
    }
    void getApiVersion(int32_t& major, int32_t& minor) const override
    {
        Pixlore::readCodecApiVersion(version, major, minor);
    }
    int32_t getAccessFlags() const override { return kReads | kWrites; }
    bool canCreateFile(const Pixlore::FileSpecifier&) const override { return false; }
    // Read from the field at each call, so a test can change the codec's kind after registering
    // it.
    bool isFallbackFormat() const override { return fallback; }
    bool reservedFlagA() const override { return false; }
    bool reservedFlagB() const override { return false; }
    bool supportsFeature(int32_t feature) const override { return feature == 0; }
    bool supportsProperty(int32_t, const Pixlore::StringBuffer*) const override { return false; }
    int32_t getFileExtensionCount() const override { return 1; }
    // The index is ignored: each one gets the same text, though the count is 1.
    bool getFileExtension(int32_t, Pixlore::StringBuffer& text) const override
    {
        return Pixlore::loadCodecString(90002, text);
    }
    bool getFormatName(Pixlore::StringBuffer& text) const override { return Pixlore::loadCodecString(90000, text); }
    bool getFormatDescription(Pixlore::StringBuffer& text) const override
    {
        return Pixlore::loadCodecString(90001, text);
    }
    void getLibraryVersion(Pixlore::StringBuffer& text) const override { text = Pixlore::AsciiStringBuffer("none"); }
    // Counts the call and notes the resolver before it may throw, so a raising codec still shows
    // that it was asked.
    int32_t identifyFile(const Pixlore::FileSpecifier&, Pixlore::SideFileResolver* resolver) override
    {
        ++identifyCalls;
        lastResolver = resolver;
        if (raises)
            Pixlore::throwException<Pixlore::FormatCodecException>("Corrupt image file", 8);
        return answer;
    }
    // Judges by size alone: 1 by 1 is accepted, while a zero or negative side is refused.
    bool canWrite(const Pixlore::DataModel&, Pixlore::Size size) const override
    {
        return size.width > 0 && size.height > 0;
    }
    Pixlore::ReadImageFileInterface* openReadFile(const Pixlore::FileSpecifier&, Pixlore::SideFileResolver*) override
    {
        return nullptr;
    }
    Pixlore::ReadImageFileInterface* openReadFile(const Pixlore::FileSpecifier&) override { return nullptr; }
    Pixlore::WriteImageFileInterface* createWriteFile() override { return nullptr; }
    Pixlore::ReadImageFileInterface* reopenReadFile(const Pixlore::ReadImageFileInterface&) override
    {
        return nullptr;
    }

    const char* version;
    bool fallback = false;
    bool raises = false;
    // A new stub recognises nothing, so it wins no lookup until a test sets another answer.
    int32_t answer = kNotRecognised;
    int identifyCalls = 0;
    // Borrowed, not owned. Null means either that no call came or that a call passed null;
    // identifyCalls tells the two apart.
    Pixlore::SideFileResolver* lastResolver = nullptr;
};

// Rows held in memory, handed out as a caller's row iterator does; what it
// reports of itself can be set apart from what it holds.
class MemoryRows : public Pixlore::RowIteratorInterface {
public:
    // Each row must hold at least bytesPerRow bytes, because getRow copies that many whatever the
    // string's length.
    MemoryRows(int32_t width, int32_t bytesPerRow, std::vector<std::string> rows)
        : width(width), bytesPerRow(bytesPerRow), rowCount(static_cast<int32_t>(rows.size())), _rows(std::move(rows))
    {
    }

    int32_t getBytesPerRow() const override { return bytesPerRow; }
    void getRow(Pixlore::DataBuffer& row) override
    {
        ++getRowCalls;
        // Past the last row, or with a buffer that is too small, nothing is copied and the buffer
        // keeps its old content.
        if (_current < _rows.size() && row.size() >= bytesPerRow)
            std::memcpy(row.data(), _rows[_current].data(), static_cast<size_t>(bytesPerRow));
    }
    bool next() override
    {
        // True even beyond the last row; a caller has to stop by the row count.
        ++_current;
        return true;
    }
    int32_t getRowCount() const override { return rowCount; }
    int32_t getWidth() const override { return width; }
    void start() override
    {
        ++starts;
        // Goes back to the first row, so the same rows can be delivered again.
        _current = 0;
    }
    void finish() override { ++finishes; }

    int32_t width;
    int32_t bytesPerRow;
    // Must stay declared before _rows. Members are initialised in declaration order, and this one
    // takes its value from rows.size() before the vector is moved away.
    int32_t rowCount;
    int starts = 0;
    int finishes = 0;
    // Counts the calls that copied nothing too.
    int getRowCalls = 0;

private:
    std::vector<std::string> _rows;
    size_t _current = 0;
};

// Every row an iterator delivers, as bytes, read the way the library does.
inline std::vector<std::string> drain(Pixlore::RowIteratorInterface& rows)
{
    std::vector<std::string> delivered;
    // One buffer serves all rows, sized from what the iterator reports before start.
    Pixlore::DataBuffer buffer(rows.getBytesPerRow());
    int32_t count = rows.getRowCount();
    rows.start();
    for (int32_t index = 0; index < count; ++index) {
        rows.getRow(buffer);
        // Copied out because the next row overwrites the buffer. If rowCount is set to 3 over two
        // MemoryRows rows, the third getRow copies nothing and the second row is delivered twice.
        delivered.emplace_back(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(buffer.size()));
        // The answer is ignored; the count read beforehand ends the loop.
        rows.next();
    }
    rows.finish();
    return delivered;
}

} // namespace CodecTest

#endif
