// The document editor: its receiver and vendor, its flags and strings, the
// history stream it holds, and the legacy conversion.
#include "EditorTestSupport.h"

#include "QuillsetEditor/editor/DocumentEditor.h"
#include "host/commands/UndoableExecutingReceiver.h"
#include "kvxcore/streams/BufferStream.h"

#include <fstream>

using Platform::ComPtr;

namespace {

class DocumentEditorTest : public EditorTest {};

} // namespace

TEST_F(DocumentEditorTest, ReceiverTakesItsContextsFromTheEditorsVendor)
{
    // The caller owns the editor that create returns. After detach it still answers calls, but it
    // has neither a document nor a receiver to give.
    std::unique_ptr<DocumentEditor> made(DocumentEditor::create(&document));
    ASSERT_TRUE(made);
    ComPtr<IDataChangeCommandReceiver2> receiver;
    ASSERT_EQ(made->getReceiver(receiver.put()), S_OK);
    ComPtr<ICommandContextVendor2> vendor;
    ASSERT_EQ(receiver->get_CommandContextVendor(vendor.put()), S_OK);
    ComPtr<IQuillsetEditorContextVendor> extras;
    EXPECT_EQ(extras.queryFrom(vendor.get()), S_OK);
    EXPECT_EQ(made->getDocument(), &document);
    EXPECT_EQ(made->detach(), S_OK);
    EXPECT_EQ(made->getDocument(), nullptr);
    EXPECT_EQ(made->getReceiver(receiver.put()), S_FALSE);
}

TEST_F(DocumentEditorTest, WithoutTheHostsReceiverEveryFlagStillAnswers)
{
    // The servers go before the editor is built, so it never gets a receiver or a vendor. The
    // setters and getters below must not depend on either.
    destroyServers();
    DocumentEditorImp made(&document);
    IDataChangeCommandReceiver2* receiver = nullptr;
    EXPECT_EQ(made.getReceiver(&receiver), S_FALSE);
    EXPECT_EQ(made.contextVendor(), nullptr);
    made.setLockFailed(1);
    made.setOlderVersion(1);
    made.setConvertedLegacy(1);
    made.setHistoryPending(1);
    made.setUpgradeInPlace(1);
    EXPECT_EQ(made.getLockFailed(), 1);
    EXPECT_EQ(made.getOlderVersion(), 1);
    EXPECT_EQ(made.getConvertedLegacy(), 1);
    EXPECT_EQ(made.getHistoryPending(), 1);
    EXPECT_EQ(made.getUpgradeInPlace(), 1);
    // This flag is also passed on to the document; the check reads it there and not from the
    // editor.
    EXPECT_TRUE(document.upgradeInPlace());
    made.setOriginalHeader(KVXCore::KVXString(u"(KVX V06.11)"));
    made.setOriginalTypeinfoGUID(KVXCore::KVXString(u"{guid}"));
    KVXCore::KVXString header, guid;
    // The text is returned as the result, with a string of the caller's passed in for it.
    EXPECT_EQ(made.getOriginalHeader(header), KVXCore::KVXString(u"(KVX V06.11)"));
    EXPECT_EQ(made.getOriginalTypeinfoGUID(guid), KVXCore::KVXString(u"{guid}"));
}

TEST_F(DocumentEditorTest, HistoryStreamIsTakenOnceAndAReplacedOneIsFreed)
{
    DocumentEditorImp made(&document);
    // The editor owns a stream given to it. The second call replaces the 1-byte stream by the
    // 2-byte one, which the count of 2 below confirms; taking it hands ownership to the caller and
    // leaves null behind.
    made.setHistoryStream(new KVXCore::KVXBufferInputStream("a", 1));
    made.setHistoryStream(new KVXCore::KVXBufferInputStream("bb", 2));
    std::unique_ptr<KVXCore::KVXInputStream> taken(made.takeHistoryStream());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->available(), 2u);
    EXPECT_EQ(made.takeHistoryStream(), nullptr);
}

TEST_F(DocumentEditorTest, LegacyConversionGivesATemporaryPackageWhateverTheConverterSays)
{
    std::string source = scratch().file("plain.txt");
    // Plain text is no legacy drawing, so the converter has nothing to convert, and the temporary
    // file must be returned all the same.
    std::ofstream(source) << "not an old drawing";
    DocumentEditorImp made(&document);
    std::unique_ptr<KVXCore::KVXTempFile> converted(
        made.convertLegacyFile(KVXCore::KVXString(source.c_str()), KVXCore::KVXString(u"plain")));
    ASSERT_TRUE(converted);
    std::string path = converted->file().name().toUTF8<std::string>();
    // A match searched from position 0 only is a test for how the path begins.
    EXPECT_EQ(path.rfind(tempFolder() + "/QFV", 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::exists(path));
    // The returned object owns the file on disk: destroying it deletes the file, so it must live
    // as long as the path is used.
    converted.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}
