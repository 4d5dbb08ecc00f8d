/*
 * Tests the zip file descriptor and the streams it hands out: which calls are allowed in which
 * state, who finishes an entry, and how failures surface. The normal order is open, then zip for
 * each entry, write and close on the returned stream, and finally close on the descriptor. One
 * entry can be open at a time, and a stream stays tied to its archive, which can cut it off. Most
 * tests write to a MemoryFile, which can be told to fail and shows afterwards whether its
 * descriptor was opened or deleted.
 */
#include "ZipTestSupport.h"

#include "kvxcore/zip/ZipFileDescriptor.h"
#include "kvxcore/zip/ZippingOutputStream.h"

#include <functional>
#include <memory>

using namespace KVXCore;
using namespace kvxziptest;

namespace {

// Writes one complete entry. The caller of zip owns the returned stream, so it is held in a
// unique_ptr, and the explicit close lets a failure raise here.
void writeEntry(KVXZipFileDescriptor& zip, const char* name, const std::string& data, const char* password = "")
{
    std::unique_ptr<KVXZippingOutputStream> stream(zip.zip(KVXString(name), KVXString(password), true));
    stream->write(data.data(), data.size());
    stream->close();
}

} // namespace

TEST(ZipFileDescriptor, OperationsOtherThanZippingRaise)
{
    auto file = std::make_shared<MemoryFile>();
    MemoryZipFileDescriptor zip(file, -1);
    char buffer[4];
    // The same exceptions are expected before and after open: an archive open for zipping does not
    // count as one open for unzipping.
    for (bool open : {false, true}) {
        if (open)
            zip.open();
        EXPECT_KVX_THROW(zip.size(), KVXNotImplementedException, u"Not implemented yet");
        EXPECT_KVX_THROW(zip.write("x", 1), KVXNotImplementedException,
                         u"Write operation not implemented for this descriptor");
        EXPECT_KVX_THROW(zip.flush(), KVXNotImplementedException,
                         u"Flush operation not implemented for this descriptor");
        EXPECT_KVX_THROW(zip.read(buffer, 4), KVXIOException, u"No archive open for unzipping");
        EXPECT_KVX_THROW(zip.seek(0, 0), KVXIOException, u"No archive open for unzipping");
    }
    zip.close();
    // None of the refused calls left anything behind, and an archive without entries still gets a
    // valid end record.
    EXPECT_EQ(parseArchive(file->bytes).entries, 0u);
}

TEST(ZipFileDescriptor, ZippingNeedsAnOpenArchive)
{
    auto file = std::make_shared<MemoryFile>();
    MemoryZipFileDescriptor zip(file, -1);
    EXPECT_KVX_THROW(zip.zip(KVXString("a"), KVXString(), true), KVXIOException, u"No archive open for zipping");
    zip.open();
    EXPECT_TRUE(zip.isOpenForZipping());
    writeEntry(zip, "a", "first");
    EXPECT_KVX_THROW(zip.open(), KVXIOException, u"Zip archive already open for zipping");
    // The open archive is untouched and goes on.
    writeEntry(zip, "b", "second");
    zip.close();
    // A second close does nothing and must not raise.
    zip.close();
    EXPECT_FALSE(zip.isOpenForZipping());
    EXPECT_KVX_THROW(zip.zip(KVXString("c"), KVXString(), true), KVXIOException, u"No archive open for zipping");
    EXPECT_EQ(inflatedEntries(file->bytes), (std::vector<std::string>{"first", "second"}));
}

TEST(ZipFileDescriptor, AFailedOpenLeavesTheDescriptorClosed)
{
    KVXTestTempDir dir;
    // The directory "missing" does not exist, so creating the file fails.
    KVXZipFileDescriptor zip(KVXFile(dir.file("missing/a.zip").c_str()), -1);
    EXPECT_KVX_THROW(zip.open(), KVXIOException, u"Failed to open file: No such file or directory");
    EXPECT_FALSE(zip.isOpenForZipping());
    EXPECT_KVX_THROW(zip.zip(KVXString("a"), KVXString(), true), KVXIOException, u"No archive open for zipping");

    auto file = std::make_shared<MemoryFile>();
    // With 0 the very first seek raises, and open makes one to find the position where the archive
    // begins.
    file->failSeeksAfter = 0; // where the archive starts cannot be learnt
    MemoryZipFileDescriptor failing(file, -1);
    EXPECT_KVX_THROW(failing.open(), KVXIOException, u"Failed to seek");
    EXPECT_FALSE(failing.isOpenForZipping());
    // A failed open must also delete the output descriptor it created.
    EXPECT_TRUE(file->released);
    // The same descriptor opens once the file behaves.
    file->failSeeksAfter = -1;
    // Each open creates a new MemoryDescriptor over the same MemoryFile. The failed attempt wrote
    // no bytes, so this archive begins at offset 0, as parseArchive requires.
    failing.open();
    writeEntry(failing, "a", "after all");
    failing.close();
    EXPECT_EQ(inflatedEntries(file->bytes), (std::vector<std::string>{"after all"}));
}

TEST(ZipFileDescriptor, TheUnzipModeIsNotSupported)
{
    auto file = std::make_shared<MemoryFile>();
    MemoryZipFileDescriptor zip(file, KVXZipFileDescriptor::kUnzipMode);
    EXPECT_KVX_THROW(zip.open(), KVXNotImplementedException, u"Not supported");
    KVXZipFileDescriptor::tEntryIndex index;
    EXPECT_KVX_THROW(zip.openIndexed(&index), KVXNotImplementedException, u"Not supported");
    // The mode is refused before any output is opened, so an existing file would not be touched.
    EXPECT_FALSE(file->opened);
    EXPECT_KVX_THROW(zip.zip(KVXString("a"), KVXString(), true), KVXIOException, u"No archive open for zipping");
}

// Flag bits 1 and 2 tell the deflate level: 6 for the fastest, 2 for the maximum, 0 for the rest.
// Encrypted entries add 9, which is 1 (encrypted) + 8 (data descriptor), so mode 1 gives 6 | 9 =
// 15 and mode 9 gives 11.
TEST(ZipFileDescriptor, TheModeIsTheLevelOfEveryEntry)
{
    struct Case {
        int32_t mode;
        uint32_t flags;
    } const cases[] = {{-1, 0}, {0, 0}, {1, 6}, {9, 2}};
    std::string data = randomBytes(1000, 1);
    for (const Case& c : cases) {
        auto file = std::make_shared<MemoryFile>();
        {
            MemoryZipFileDescriptor zip(file, c.mode);
            zip.open();
            // The doubled data gives deflate a repeat to find, as random bytes alone hardly
            // compress.
            writeEntry(zip, "a", data + data);
            writeEntry(zip, "b", data, "pw");
            zip.close();
        }
        Archive archive = parseArchive(file->bytes);
        EXPECT_EQ(archive.list[0].flags, c.flags);
        EXPECT_EQ(archive.list[1].flags, c.flags | 9);
        EXPECT_EQ(rawInflate(entryData(file->bytes, archive.list[0])), data + data);
        // Level 0 stores inside deflate: larger than the data.
        if (c.mode == 0) {
            EXPECT_GT(archive.list[0].compressedSize, 2 * data.size());
        }
    }
}

TEST(ZipFileDescriptor, DeletingTheDescriptorFinishesTheArchive)
{
    KVXTestTempDir dir;
    std::string path = dir.file("left.zip");
    // Declared outside the block so that the stream outlives the descriptor.
    std::unique_ptr<KVXZippingOutputStream> stream;
    {
        KVXZipFileDescriptor zip(KVXFile(path.c_str()), -1);
        zip.open();
        writeEntry(zip, "done", "closed by its stream");
        // This entry is left open on purpose. The descriptor's destructor has to finish it and
        // then write the directory.
        stream.reset(zip.zip(KVXString("open"), KVXString(), true));
        stream->write("still open", 10);
    }
    // The stream outlived its archive: it can no longer write, and its end touches nothing.
    EXPECT_FALSE(stream->isOpen());
    EXPECT_KVX_THROW(stream->write("x", 1), KVXIOException, u"No file open for zipping");
    stream->close();
    stream.reset();

    std::string bytes = kvxReadFile(path);
    Archive archive = parseArchive(bytes);
    ASSERT_EQ(archive.list.size(), 2u);
    // The bytes written before the destruction are complete, although the stream itself was never
    // closed.
    EXPECT_EQ(rawInflate(entryData(bytes, archive.list[1])), "still open");
    CommandResult unzip = unzipTest(path);
    EXPECT_EQ(unzip.status, 0) << unzip.output;
}

TEST(ZipFileDescriptor, ANewEntryCutsThePreviousStreamOff)
{
    auto file = std::make_shared<MemoryFile>();
    MemoryZipFileDescriptor zip(file, -1);
    zip.open();
    std::unique_ptr<KVXZippingOutputStream> first(zip.zip(KVXString("first"), KVXString(), true));
    first->write("one", 3);
    // Opening the second entry finishes the first, which keeps the "one" already written.
    std::unique_ptr<KVXZippingOutputStream> second(zip.zip(KVXString("second"), KVXString(), true));
    // The first stream's bytes never land in the second entry, and deleting it leaves the second open.
    EXPECT_KVX_THROW(first->write("lost", 4), KVXIOException, u"No file open for zipping");
    // The first stream no longer owns an open entry, so its destructor must not close the one that
    // is open now.
    first.reset();
    EXPECT_TRUE(second->isOpen());
    second->write("two", 3);
    second->close();
    zip.close();
    EXPECT_EQ(inflatedEntries(file->bytes), (std::vector<std::string>{"one", "two"}));
}

TEST(ZipFileDescriptor, StreamOpenFailuresLeaveTheArchiveUsable)
{
    auto file = std::make_shared<MemoryFile>();
    MemoryZipFileDescriptor zip(file, -1);
    zip.open();
    // A false third argument is refused outright.
    EXPECT_KVX_THROW(zip.zip(KVXString("marked"), KVXString(), false), KVXNotImplementedException, u"Not supported");
    // A name of 5000 characters does not fit the buffer and raises instead of being cut short.
    EXPECT_KVX_THROW(zip.zip(KVXString(std::string(5000, 'n').c_str()), KVXString(), true), KVXOverflowException,
                     u"Buffer too small");
    writeEntry(zip, "fine", "data");
    zip.close();
    // Only "fine" is listed, so neither refused entry left a trace in the directory.
    EXPECT_EQ(parseArchive(file->bytes).list.size(), 1u);

    // 12 lies outside zlib's levels of -1 to 9. Opening the archive does not check it; the first
    // entry does.
    MemoryZipFileDescriptor badLevel(std::make_shared<MemoryFile>(), 12);
    badLevel.open();
    EXPECT_KVX_THROW(badLevel.zip(KVXString("a"), KVXString(), true), KVXIOException,
                     u"Failed to open new file in archive");

    KVXZippingOutputStream detached(nullptr, -1);
    EXPECT_KVX_THROW(detached.open(KVXString("a"), KVXString(), true), KVXIOException, u"No archive open for zipping");
    EXPECT_KVX_THROW(detached.write("x", 1), KVXIOException, u"No file open for zipping");
}

// Runs the same save against a series of failures and checks which exception comes first. A closed
// stream reports its failure at once. A deleted one cannot, so the failure must surface at the
// next call on the archive.
TEST(ZipFileDescriptor, AFailingFileMakesTheSaveRaise)
{
    const std::string big = randomBytes(100000, 2);
    // One save: three entries, the middle one large enough to need the seek back.
    auto save = [&](MemoryZipFileDescriptor& zip, bool explicitClose) {
        zip.open();
        // The explicit std::string makes the three pairs the same type, which the braced list
        // needs.
        for (const auto& entry : {std::make_pair("a", std::string("small")), std::make_pair("b", big),
                                  std::make_pair("c", std::string("small"))}) {
            // The stream is deleted at the end of each pass, before the next entry opens. Without
            // the explicit close, that deletion is what ends the entry.
            std::unique_ptr<KVXZippingOutputStream> stream(zip.zip(KVXString(entry.first), KVXString(u"pw"), true));
            stream->write(entry.second.data(), entry.second.size());
            if (explicitClose)
                stream->close();
        }
        zip.close();
    };
    auto whole = std::make_shared<MemoryFile>();
    {
        MemoryZipFileDescriptor zip(whole, -1);
        save(zip, true);
    }
    // An undisturbed save gives the size from which the late failure points are counted. The
    // random encryption headers do not change it, as their length is fixed.
    const int64_t total = int64_t(whole->bytes.size());
    ASSERT_EQ(parseArchive(whole->bytes).list.size(), 3u);

    struct Case {
        const char* what;
        std::function<void(MemoryFile&)> arm;
        // The first exception when streams are closed, and when they are only deleted.
        const char16_t* closed;
        const char16_t* deleted;
    };
    auto failWrite = [](int64_t after, bool shortWrite) {
        // Captures by copy, because the returned function is called after failWrite has ended and
        // its parameters are gone.
        return [=](MemoryFile& f) {
            f.failWriteAfter = after;
            f.shortWrite = shortWrite;
        };
    };
    const char16_t* nextOpen = u"Failed to open new file in archive";
    // The patch rewrites 12 bytes, so a limit of total - 60 is reached at file offset total - 72,
    // inside the directory, and total - 5 at total - 17, inside the 22-byte end record. The large
    // entry overflows during write, so both ways of ending a stream see the same error. For the
    // seek back, the one allowed seek is used up by open, and the next one raises.
    const Case cases[] = {
        {"first write, short", failWrite(0, true), u"Failed to close file in archive", nextOpen},
        {"first write, raising", failWrite(0, false), u"File write error", nextOpen},
        {"inside the large entry, short", failWrite(40000, true), u"Failed to deflate bytes", u"Failed to deflate bytes"},
        {"inside the large entry, raising", failWrite(40000, false), u"File write error", u"File write error"},
        // The write counts include the twelve bytes of the header patch.
        {"central directory, short", failWrite(total - 60, true), u"Failed to close zip archive",
         u"Failed to close zip archive"},
        {"central directory, raising", failWrite(total - 60, false), u"File write error", u"File write error"},
        {"end record, short", failWrite(total - 5, true), u"Failed to close zip archive",
         u"Failed to close zip archive"},
        {"seek back", [](MemoryFile& f) { f.failSeeksAfter = 1; }, u"Failed to seek", nextOpen},
        {"final close", [](MemoryFile& f) { f.failClose = true; }, u"File write error", u"File write error"},
    };
    for (bool explicitClose : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (explicitClose ? ", streams closed" : ", streams deleted"));
            auto file = std::make_shared<MemoryFile>();
            MemoryZipFileDescriptor zip(file, -1);
            // Must come before save, since the seek in open already counts.
            c.arm(*file);
            // Stays empty if nothing raises, which then fails the comparison below.
            std::u16string first;
            try {
                save(zip, explicitClose);
            } catch (const KVXIOException& e) {
                first = wide(e.message());
            }
            EXPECT_EQ(first, explicitClose ? c.closed : c.deleted);
            // Nothing after the failure reports success either.
            if (zip.isOpenForZipping()) {
                EXPECT_KVX_THROW(zip.close(), KVXIOException, u"Failed to close zip archive");
            }
            // Even a close that raises ends in the closed state and deletes the output descriptor.
            EXPECT_FALSE(zip.isOpenForZipping());
            EXPECT_TRUE(file->released);
        }
    }
}
