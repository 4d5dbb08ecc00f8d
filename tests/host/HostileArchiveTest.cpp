// Packages that lie about their entries, made byte by byte by
// hostile_packages.py: each is refused, or read up to the lie and then
// reported, and a save never carries a damaged entry into its copy.
#include "HostTestSupport.h"
#include "TestSupport.h"

#include "host/Document.h"
#include "host/PackageReader.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/files/File.h"
#include "kvxcore/base/Pointer.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace KVXCore;
using KVXHost::HostPackageReader;

namespace {

// Makes the packages once for the whole suite and shares their folder through a static pointer, so
// the tests open them by name. Some tests read the entry S\r.bin through a HostPackageReader,
// others go through a HostDocument as the program would, and the failing ones pin both the
// exception type and its message. The save test writes into the same shared folder, so it also
// checks that its source comes out unchanged.
class HostileArchive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        _dir = new KVXTestTempDir();
        const std::string command =
            "python3 " KVX_SOURCE_DIR "/tests/host/hostile_packages.py " + _dir->path().string();
        // The result is 0 only if the script both started and ended without an error, so no test
        // runs on a half-made set of packages unnoticed.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete _dir;
        _dir = nullptr;
    }
    static std::string package(const char* name) { return _dir->file(name); }

    // The resource's bytes as read through the reader, to its end.
    static std::string resource(HostPackageReader& reader) { return kvxDrain(reader.extract(u"S\\r.bin", false)); }

    // A pointer, so that the folder's object is made and destroyed with the suite and not with the
    // program's statics.
    static KVXTestTempDir* _dir;
};

KVXTestTempDir* HostileArchive::_dir = nullptr;

// Gives the same password each time it is asked. The response is new for each question and goes to
// the caller; the handler keeps no pointer to it.
struct Password : KVXApplicationFramework::KVXAppPackageEncryptedMessage::Handler {
    explicit Password(const KVXString& given) : password(given) {}
    KVXApplicationFramework::KVXAppMessage::Response* handle(
        KVXApplicationFramework::KVXAppPackageEncryptedMessage*) override
    {
        return new KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response(password);
    }
    KVXString password;
};

} // namespace

TEST_F(HostileArchive, TheSoundOneReads)
{
    // The control for the other tests: the same entry, undamaged, yields all 50000 bytes, so a
    // refusal elsewhere comes from the damage.
    auto reader = HostPackageReader::Open(package("sound.kvx").c_str());
    EXPECT_EQ(resource(*reader).size(), 50000u);
}

TEST_F(HostileArchive, AnEntryDeliversExactlyItsStatedSizeAndChecksTheRest)
{
    // The bytes handed out before the lie shows stay below the stated size.
    struct Case {
        const char* file;
        const char* lie;
        // The upper limit for what may be read before the exception.
        size_t stated;
    } const cases[] = {
        {"short.kvx", "its data inflates to more than the directory states", 100},
        {"crc.kvx", "its CRC does not match", 50000},
        {"empty-claim.kvx", "it claims to be empty", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lie);
        auto reader = HostPackageReader::Open(package(c.file).c_str());
        KVXPointer<KVXInputStream> in;
        // Declared outside the block that throws, so the bytes read before the exception can still
        // be counted.
        std::string got;
        // The error may come from extract, available or read; the whole exchange is inside the
        // block because the test does not fix which one reports it.
        EXPECT_KVX_THROW(
            {
                in.reset(reader->extract(u"S\\r.bin", false));
                char buffer[1000];
                while (in->available() > 0) {
                    const size_t n = in->read(buffer, sizeof buffer);
                    got.append(buffer, n);
                }
            },
            KVXIOException, u"Damaged archive entry");
        EXPECT_LE(got.size(), c.stated);
        // For crc.kvx, a reader that gave out all 50000 bytes and then threw would pass the check
        // above but fail here. The empty case needs its own term, since 0 is not below 0.
        EXPECT_TRUE(got.empty() || got.size() < c.stated) << "the last piece is never handed out";
    }
}

TEST_F(HostileArchive, ASaveNeverCopiesADamagedEntry)
{
    for (const char* file : {"short.kvx", "crc.kvx", "empty-claim.kvx"}) {
        SCOPED_TRACE(file);
        const std::string source = package(file);
        // Taken before the first save, to compare with after the save onto the source itself.
        const std::string before = kvxReadFile(source);
        KVXHost::HostDocument document;
        // Loading has to succeed, so the damage must surface in the save, when the entry is
        // copied.
        ASSERT_TRUE(document.load(KVXString(source.c_str()))) << file;
        const std::string copy = source + ".copy";
        EXPECT_KVX_THROW(document.save(KVXFile(copy.c_str()), KVXString(), KVXString(), KVXString(), KVXString(),
                                       KVXString(), KVXString(), 1, -1),
                         KVXIOException, u"Damaged archive entry");
        EXPECT_FALSE(std::filesystem::exists(copy)) << file;
        // Saved over itself, the package stays as it was.
        EXPECT_KVX_THROW(document.save(KVXFile(source.c_str()), KVXString(), KVXString(), KVXString(), KVXString(),
                                       KVXString(), KVXString(), 1, -1),
                         KVXIOException, u"Damaged archive entry");
        // Comparing the bytes catches a source that was cut short or partly rewritten, which
        // checking that it exists would not.
        EXPECT_EQ(kvxReadFile(source), before) << file;
    }
}

TEST_F(HostileArchive, OverlappingEntriesAndZipBombsAreRefused)
{
    struct Case {
        const char* file;
        const char16_t* message;
    } const cases[] = {
        // 40 directory records for one 100 MiB entry, under one name or many.
        {"bomb-same-name.kvx", u"Bad zip file: entries overlap"},
        {"bomb-many-names.kvx", u"Bad zip file: entries overlap"},
        // Entries that agree with their local headers but share bytes.
        {"overlap.kvx", u"Bad zip file: entries overlap"},
        {"claims.kvx", u"Bad zip file: entries claim more than the file can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The refusal comes from Open itself, before any entry is extracted, and with another
        // exception type than damaged data gives.
        EXPECT_KVX_THROW(HostPackageReader::Open(package(c.file).c_str()), KVXInvalidTypeException, c.message);
    }
}

TEST_F(HostileArchive, ADamagedEntryIsNoWrongPassword)
{
    auto sound = HostPackageReader::Open(package("locked.kvx").c_str());
    sound->setPassword(u"pw");
    sound->checkPassword();
    // Shows that the password and the reading of locked entries work, so the failures below come
    // from the damage.
    EXPECT_EQ(resource(*sound).size(), 50000u);

    auto reader = HostPackageReader::Open(package("damaged-resource.kvx").c_str());
    reader->setPassword(u"wrong");
    EXPECT_KVX_THROW(reader->checkPassword(), KVXIOException, u"Wrong password");
    // The same reader takes a new password after a failed check.
    reader->setPassword(u"pw");
    // Must not throw: the damage is in the resource, and only extracting that reports it.
    reader->checkPassword();
    EXPECT_KVX_THROW(resource(*reader), KVXIOException, u"Damaged archive entry");

    // The manifest itself damaged: the password fits every other entry.
    auto manifest = HostPackageReader::Open(package("damaged-manifest.kvx").c_str());
    manifest->setPassword(u"pw");
    EXPECT_KVX_THROW(manifest->checkPassword(), KVXIOException, u"Damaged archive entry");
    // A wrong password is still named as such when the manifest is damaged too.
    manifest->setPassword(u"wrong");
    EXPECT_KVX_THROW(manifest->checkPassword(), KVXIOException, u"Wrong password");
}

TEST_F(HostileArchive, APasswordTheWriterCannotTakeIsRefusedUpFront)
{
    // Another tool's package under a 1,500-byte password: opening it would
    // give a document that cannot be saved again.
    const std::string file = package("long-password.kvx");
    KVXHost::HostDocument document;
    Password answer(KVXString(std::string(1500, 'x').c_str()));
    document.registerMessageHandler(&answer);
    EXPECT_KVX_THROW(document.load(KVXString(file.c_str())), KVXInvalidArgumentException,
                     u"Password too long: at most 1023 bytes");
    // The handler is declared after the document and so destroyed before it; unregistering keeps
    // the document from being left with a dead handler.
    document.unregisterMessageHandler(&answer);
    EXPECT_FALSE(document.isLoaded());
    // The limit is inclusive: 1023 one-byte characters still pass.
    EXPECT_NO_THROW(HostPackageReader::CheckPasswordLength(KVXString(std::string(1023, 'x').c_str())));
}
