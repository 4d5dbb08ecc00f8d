/*
 * Runs the file side of WindowsRunTime against real files in a scratch folder, and drives
 * WinFileIOTicket by hand in one test that needs no run time. A FileSpecifier is turned into an
 * integer file id, or -1 on refusal; the id and a byte offset split into two 32-bit words then
 * start a transfer that hands back a ticket. The caller waits on the ticket, keeps the buffer
 * alive until then, and gives the ticket back with releaseTicket. Results are checked both through
 * the run time and by reading the folder directly, so a mistake shared by its reads and writes can
 * still show.
 */
#include "PixloreTestSupport.h"

#include "pixlore/posix/WinFileIOTicket.h"
#include "pixlore/posix/WindowsRunTime.h"

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Pixlore;
using PixloreTest::expectRaises;
using PixloreTest::pathSpecifier;
using PixloreTest::readFile;
using PixloreTest::ScratchFolder;
using PixloreTest::wideText;
using PixloreTest::writeFile;

namespace {

// GoogleTest builds a new fixture object for each test, so file ids and tickets start afresh and
// files left by one test don't reach the next through these members.
class RunTimeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion failing in SetUp keeps the test body from running, so the tests use
        // both members without checking them again.
        _runTime.reset(createRunTime());
        ASSERT_NE(_runTime, nullptr);
        ASSERT_FALSE(_folder.path().empty());
    }

    // Writes and waits; the ticket goes back to the pool.
    void write(int32_t file, const std::string& bytes, uint64_t offset)
    {
        // The 64-bit offset travels as a low and a high word: 0x100003039 goes out as low 12345
        // and high 1. The const_cast is there because the call takes a mutable pointer, though a
        // write only needs to read the bytes.
        FileIOTicket* ticket = _runTime->writeFileAsync(const_cast<char*>(bytes.data()), int32_t(bytes.size()),
                                                        uint32_t(offset), int32_t(offset >> 32), file);
        // A fatal assertion leaves just this helper; the calling test carries on.
        ASSERT_NE(ticket, nullptr);
        EXPECT_TRUE(ticket->waitForever());
        _runTime->releaseTicket(ticket);
    }

    std::string read(int32_t file, size_t count, uint64_t offset)
    {
        // Filled with zeros first, so bytes that were not delivered show up as a mismatch in the
        // caller's comparison. Fatal assertions can't be used here, because they need a function
        // returning void.
        std::string bytes(count, '\0');
        FileIOTicket* ticket =
            _runTime->readFileAsync(&bytes[0], int32_t(count), uint32_t(offset), int32_t(offset >> 32), file);
        EXPECT_TRUE(ticket->waitForever());
        _runTime->releaseTicket(ticket);
        return bytes;
    }

    std::unique_ptr<WindowsRunTime> _runTime;
    ScratchFolder _folder;
};

} // namespace

TEST_F(RunTimeFile, OpenOperationsRefuseWhatTheyCannotOpen)
{
    std::string existing = _folder.file("existing.bin");
    writeFile(existing, "abc");
    // Names a file that exists, so for openFileForRead it is the second argument, 1, that has to
    // cause the refusal and not a missing file.
    FileSpecifier resource(PixloreTest::narrowText(existing), 1);
    FileSpecifier empty(PixloreTest::narrowText(""), 0);
    const FileSpecifier* refused[] = {nullptr, &resource, &empty};
    for (const FileSpecifier* bad : refused) {
        EXPECT_EQ(_runTime->openFileForRead(bad), -1);
        EXPECT_EQ(_runTime->createFileForWrite(bad), -1);
        EXPECT_EQ(_runTime->createTemporaryFile(bad), -1);
    }
    FileSpecifier missing = pathSpecifier(_folder.file("missing.bin"));
    FileSpecifier there = pathSpecifier(existing);
    FileSpecifier folder = pathSpecifier(_folder.path());
    // The device could be opened for reading by the system, so being openable is not enough to be
    // accepted.
    FileSpecifier device = pathSpecifier("/dev/null");
    EXPECT_EQ(_runTime->openFileForRead(&missing), -1);
    EXPECT_EQ(_runTime->openFileForRead(&folder), -1);
    EXPECT_EQ(_runTime->openFileForRead(&device), -1);
    EXPECT_EQ(_runTime->createFileForWrite(&there), -1);
    // The refused create must not have truncated the file on its way to failing.
    EXPECT_EQ(readFile(existing), "abc");

    // A low surrogate with no high one before it has no UTF-8 form, so no path can be made from
    // it. The length 6 below counts bytes: three 16-bit units including the terminator.
    const char16_t lone[] = {u'/', 0xDC00, 0};
    FileSpecifier unencodable(StringBuffer(6, lone, StringBuffer::kUtf16), 0);
    EXPECT_EQ(_runTime->createFileForWrite(&unencodable), -1);
}

TEST_F(RunTimeFile, TransfersRoundTripAndTicketsCycle)
{
    FileSpecifier spec = pathSpecifier(_folder.file("data.bin"));
    int32_t file = _runTime->createFileForWrite(&spec);
    ASSERT_EQ(file, 1);
    std::string payload = "0123456789abcdef";
    // Starting at offset 4 leaves a gap of four bytes, which the file system reads back as zeros;
    // the whole-file check below expects them in front of the payload.
    FileIOTicket* ticket = _runTime->writeFileAsync(&payload[0], 16, 4, 0, file);
    EXPECT_EQ(ticket->getBuffer(), &payload[0]);
    EXPECT_EQ(ticket->getStatus(), FileIOTicket::kNoError);
    // The state stays pending until a wait takes note of the completion, even though a wait of
    // zero already succeeds on the next line.
    EXPECT_EQ(ticket->getState(), FileIOTicket::kPending);
    EXPECT_TRUE(ticket->wait(0));
    EXPECT_EQ(ticket->getState(), FileIOTicket::kCompleted);
    EXPECT_EQ(ticket->getByteCount(), 16);
    EXPECT_EQ(ticket->getError(), 0);
    _runTime->releaseTicket(ticket);
    // The ticket is still readable after release because the pool keeps the object; the checks pin
    // down what a returned ticket looks like.
    EXPECT_EQ(ticket->getBuffer(), nullptr);
    EXPECT_EQ(ticket->getState(), FileIOTicket::kIdle);
    EXPECT_EQ(ticket->getStatus(), FileIOTicket::kFailed);
    _runTime->closeFile(file);
    EXPECT_EQ(readFile(_folder.file("data.bin")), std::string(4, '\0') + payload);

    int32_t again = _runTime->openFileForRead(&spec);
    EXPECT_EQ(again, 1); // the closed file's id is reused
    // Offset 6 is four gap bytes plus two of the payload, so the read begins at its '2'.
    EXPECT_EQ(read(again, 10, 6), "23456789ab");
    _runTime->closeFile(again);
    _runTime->closeFile(again); // unknown now: nothing happens
}

// A transfer that fails or comes up short is reported, never passed off as
// data; its ticket is back in the pool.
TEST_F(RunTimeFile, FailedAndShortTransfersRaise)
{
    std::string path = _folder.file("short.bin");
    writeFile(path, "0123456789");
    FileSpecifier spec = pathSpecifier(path);
    int32_t reading = _runTime->openFileForRead(&spec);
    FileSpecifier outSpec = pathSpecifier(_folder.file("out.bin"));
    int32_t writing = _runTime->createFileForWrite(&outSpec);
    char buffer[32] = {};
    const int32_t kRead = RunTimeInterface::kReadFailed;
    const int32_t kWrite = RunTimeInterface::kWriteFailed;
    // Twenty bytes are asked of a ten-byte file, so the count comes up short; the next call starts
    // past the end and gets nothing at all.
    expectRaises<FileIOException>(kRead, [&] { _runTime->readFileAsync(buffer, 20, 0, 0, reading); });
    expectRaises<FileIOException>(kRead, [&] { _runTime->readFileAsync(buffer, 4, 100, 0, reading); });
    expectRaises<FileIOException>(kRead, [&] { _runTime->readFileAsync(buffer, 4, 0, 0, 99); });
    // A high word of -1 makes the combined offset negative.
    expectRaises<FileIOException>(kRead, [&] { _runTime->readFileAsync(buffer, 4, 0, -1, reading); });
    expectRaises<FileIOException>(kRead, [&] { _runTime->readFileAsync(nullptr, 4, 0, 0, reading); });
    // Access follows how the id was opened: one from createFileForWrite can't be read, and one
    // from openFileForRead can't be written.
    expectRaises<FileIOException>(kRead, [&] { _runTime->readFileAsync(buffer, 4, 0, 0, writing); });
    expectRaises<FileIOException>(kWrite, [&] { _runTime->writeFileAsync(buffer, 4, 0, 0, reading); });
    expectRaises<FileIOException>(kWrite, [&] { _runTime->writeFileAsync(buffer, -1, 0, 0, writing); });
    _runTime->closeFile(reading);
    expectRaises<FileIOException>(kRead, [&] { _runTime->readFileAsync(buffer, 4, 0, 0, reading); });

    // None of the failed transfers kept a ticket.
    std::vector<FileIOTicket*> held;
    // The tickets are all held together before the first is waited on, and the file stays open
    // until the last one is done.
    for (int i = 0; i < WindowsRunTime::kTicketCount; ++i)
        held.push_back(_runTime->writeFileAsync(buffer, 1, uint32_t(i), 0, writing));
    for (FileIOTicket* ticket : held) {
        EXPECT_TRUE(ticket->waitForever());
        _runTime->releaseTicket(ticket);
    }
    _runTime->closeFile(writing);
}

// A thread that holds every ticket could wait for itself for ever; it gets
// more tickets instead.
TEST_F(RunTimeFile, AThreadHoldingEveryTicketGetsMore)
{
    FileSpecifier spec = pathSpecifier(_folder.file("many.tmp"));
    int32_t file = _runTime->createTemporaryFile(&spec);
    // Sized once up front, since each ticket holds the address of an element and a growing vector
    // would move them.
    std::vector<char> bytes(300);
    std::vector<FileIOTicket*> held;
    for (int i = 0; i < 300; ++i) {
        // The value wraps after 256 steps, so byte 256 equals byte 0.
        bytes[size_t(i)] = char(i);
        held.push_back(_runTime->writeFileAsync(&bytes[size_t(i)], 1, uint32_t(i), 0, file));
    }
    for (FileIOTicket* ticket : held) {
        EXPECT_TRUE(ticket->waitForever());
        _runTime->releaseTicket(ticket);
    }
    EXPECT_EQ(read(file, 300, 0), std::string(bytes.begin(), bytes.end()));
    held.clear();
    for (int i = 0; i < 300; ++i)
        held.push_back(_runTime->readFileAsync(&bytes[size_t(i)], 1, uint32_t(i), 0, file));
    // These tickets are released without a wait, which releaseTicket has to accept.
    for (FileIOTicket* ticket : held)
        _runTime->releaseTicket(ticket);
    _runTime->closeFile(file);
}

// The file-size limit makes the system refuse a write part-way: the
// transfer raises instead of reporting the bytes that never arrived.
TEST_F(RunTimeFile, AWriteTheSystemRefusesRaises)
{
    FileSpecifier spec = pathSpecifier(_folder.file("limited.bin"));
    int32_t file = _runTime->createTemporaryFile(&spec);
    ASSERT_GT(file, 0);
    {
        PixloreTest::FileSizeLimit limited(4096);
        // Twice the limit: the first 4096 bytes may go through, and the rest can't. The second
        // write starts at 5000, already beyond the limit.
        std::vector<char> bytes(8192, 'x');
        expectRaises<FileIOException>(RunTimeInterface::kWriteFailed,
                                      [&] { _runTime->writeFileAsync(bytes.data(), 8192, 0, 0, file); });
        expectRaises<FileIOException>(RunTimeInterface::kWriteFailed,
                                      [&] { _runTime->writeFileAsync(bytes.data(), 10, 5000, 0, file); });
    }
    // A failed write must leave the id usable.
    write(file, "fits", 0);
    EXPECT_EQ(read(file, 4, 0), "fits");
    _runTime->closeFile(file);
}

// A completion that reports an error or a short count raises from wait.
TEST(WinFileIOTicket, ACompletionThatFailedRaisesFromWait)
{
    char buffer[8];
    // The test stands in for both pool and system here: take, begin, complete, wait, then reset
    // before the ticket is taken again. The last argument of begin selects whether a failure
    // raises the read or the write code.
    WinFileIOTicket ticket;
    EXPECT_FALSE(ticket.wait(0)); // never issued
    ticket.take();
    ticket.begin(buffer, 8, 0, 0, false);
    EXPECT_FALSE(ticket.wait(10)); // still pending
    // No error but 3 bytes of 8: a short count alone is enough to fail.
    ticket.complete(0, 3);
    expectRaises<FileIOException>(RunTimeInterface::kReadFailed, [&] { ticket.wait(-1); });
    EXPECT_EQ(ticket.getStatus(), FileIOTicket::kFailed);
    EXPECT_EQ(ticket.getByteCount(), 3);
    ticket.reset();

    ticket.take();
    ticket.begin(buffer, 8, 0, 0, true);
    ticket.complete(ENOSPC, 0);
    expectRaises<FileIOException>(RunTimeInterface::kWriteFailed, [&] { ticket.waitForever(); });
    EXPECT_EQ(ticket.getError(), ENOSPC);
    ticket.reset();

    ticket.take();
    ticket.begin(buffer, 8, 0, 0, true);
    ticket.complete(0, 8);
    EXPECT_TRUE(ticket.wait(0));
    EXPECT_EQ(ticket.getState(), FileIOTicket::kCompleted);
}

TEST_F(RunTimeFile, TemporaryFilesLeaveNoNameBehind)
{
    std::string path = _folder.file("IMG0001.tmp");
    FileSpecifier spec = pathSpecifier(path);
    int32_t file = _runTime->createTemporaryFile(&spec);
    ASSERT_GT(file, 0);
    // The name is gone while the file is still open; POSIX keeps the data until the last
    // descriptor closes, so the transfers below still work.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    write(file, "page", 1 << 20);
    EXPECT_EQ(read(file, 4, 1 << 20), "page");
    _runTime->closeFile(file);

    // An existing name is refused, a planted link neither followed nor removed.
    writeFile(path, "someone's file");
    EXPECT_EQ(_runTime->createTemporaryFile(&spec), -1);
    EXPECT_EQ(readFile(path), "someone's file");
    std::string target = _folder.file("precious.txt");
    writeFile(target, "keep me");
    std::string planted = _folder.file("planted.tmp");
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    FileSpecifier plantedSpec = pathSpecifier(planted);
    EXPECT_EQ(_runTime->createTemporaryFile(&plantedSpec), -1);
    EXPECT_EQ(readFile(target), "keep me");
    struct stat status;
    // lstat looks at the link itself, so success shows the link is still there; stat would report
    // on its target.
    EXPECT_EQ(lstat(planted.c_str(), &status), 0);

    // A folder gets a file that never has a name in it.
    std::string pages = _folder.file("pages");
    ASSERT_EQ(mkdir(pages.c_str(), 0700), 0);
    FileSpecifier folderSpec = pathSpecifier(pages);
    int32_t anonymous = _runTime->createTemporaryFile(&folderSpec);
    ASSERT_GT(anonymous, 0);
    write(anonymous, "tile", 4096);
    EXPECT_EQ(read(anonymous, 4, 4096), "tile");
    EXPECT_TRUE(std::filesystem::is_empty(pages));
    _runTime->closeFile(anonymous);
}

TEST_F(RunTimeFile, FileSizeGrowsShrinksAndReachesPastFourGiB)
{
    FileSpecifier spec = pathSpecifier(_folder.file("sized.tmp"));
    int32_t file = _runTime->createTemporaryFile(&spec);
    EXPECT_EQ(_runTime->setFileSize(file, 1000), 1000);
    EXPECT_EQ(_runTime->setFileSize(file, 10), 10);
    EXPECT_EQ(_runTime->setFileSize(99, 10), -1);

    // If the high word were dropped by both write and read, they would agree at offset 12345 and
    // the read would still match. The size check catches that: it expects 4294979647, not 12351.
    const uint64_t far = (uint64_t(1) << 32) + 12345; // high word 1
    write(file, "beyond", far);
    EXPECT_EQ(read(file, 6, far), "beyond");
    // A size of -1 changes nothing and reports the current size.
    EXPECT_EQ(_runTime->setFileSize(file, -1), int64_t(far + 6));
    _runTime->closeFile(file);
}

// Names reach the file system as UTF-8, whichever encoding they came in.
TEST_F(RunTimeFile, NonAsciiNamesInEveryEncodingNameTheSameFile)
{
    // Mixes characters of one, two, three and four UTF-8 bytes; the last is a surrogate pair in
    // UTF-16.
    const std::u16string leaf = u"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600.bin";
    // The literal is split before the 'e' because it is a hex digit and would otherwise be read as
    // part of the escape.
    const std::string utf8Leaf = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.bin";
    // Widens byte by byte, which is correct as long as the scratch path is ASCII.
    std::u16string folder(_folder.path().begin(), _folder.path().end());
    FileSpecifier wide(wideText(folder + u"/" + leaf), 0);
    int32_t file = _runTime->createFileForWrite(&wide);
    ASSERT_GT(file, 0);
    write(file, "named", 0);
    _runTime->closeFile(file);
    EXPECT_EQ(readFile(_folder.file(utf8Leaf)), "named");

    std::string full = _folder.file(utf8Leaf);
    for (int32_t encoding : {StringBuffer::kNarrow, StringBuffer::kUtf8, StringBuffer::kMultibyte}) {
        // The length includes the terminating zero; the same bytes are passed under each of the
        // three encodings.
        FileSpecifier narrow(StringBuffer(int32_t(full.size() + 1), full.c_str(), encoding), 0);
        int32_t opened = _runTime->openFileForRead(&narrow);
        ASSERT_GT(opened, 0) << encoding;
        EXPECT_EQ(read(opened, 5, 0), "named");
        _runTime->closeFile(opened);
    }
}
