/*
 * Exercises a manager that holds contents in id order, makes them on request, keeps one as the
 * primary and writes the manifest block. It owns the contents it makes, but when another owner
 * takes one over it goes on holding it as an observer and no longer deletes it. Watcher plays that
 * other owner, or a plain observer, and records the deletions it is told of. Because deleting a
 * content calls back into its owner and observers, the order in which the tests declare and
 * destroy these objects matters.
 */
#include "ContentTestSupport.h"
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Joins the ids in the order contents() gives them, which is id order and not the order of adding:
// C, A, B reads "A B C".
std::string ids(const KVXContentManager& manager)
{
    std::string out;
    for (KVXContent* content : manager.contents())
        out += (out.empty() ? "" : " ") + kvxText(content->contentId());
    return out;
}

// Tells when the contents it watches are deleted, and may then delete one
// of its own.
class Watcher : public KVXCore::KVXOwner {
public:
    // Kept for counting and not for use: the objects behind these pointers are being deleted when
    // they are recorded.
    std::vector<KVXCore::KVXOwnable*> deleted;
    KVXContent* deleteWith = nullptr;

    void ownableDeleted(KVXCore::KVXOwnable* ownable) override
    {
        deleted.push_back(ownable);
        // deleteWith is cleared before the delete, so the deletion happens once even if it leads
        // back into this method.
        if (KVXContent* next = deleteWith) {
            deleteWith = nullptr;
            delete next;
        }
    }
};

} // namespace

TEST(ContentManagerTest, TheEmptyIdMakesOneLoadedPrimaryContent)
{
    KVXContentManager manager;
    // An empty id asks for the primary content. With none there yet, the manager makes one under
    // an id of its own, already loaded and without a package reader.
    KVXContent* content = manager.getContent(KVXString());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->contentId().chars(), 22u);
    EXPECT_TRUE(content->isLoaded());
    EXPECT_EQ(content->packageReader(), nullptr);
    EXPECT_EQ(content->contentManager(), &manager);
    EXPECT_EQ(content->owner(), static_cast<KVXCore::KVXOwner*>(&manager));
    EXPECT_EQ(kvxText(content->href()), kvxText(content->contentId()) + ".content.xml");
    EXPECT_EQ(manager.primaryContent(), content);
    EXPECT_EQ(manager.contentCount(), 1u);
    // Now that a primary exists, the empty id returns it and makes nothing. An unknown id that is
    // not empty gives null and makes nothing either.
    EXPECT_EQ(manager.getContent(KVXString()), content);
    EXPECT_EQ(manager.getContent(content->contentId()), content);
    EXPECT_EQ(manager.getContent(u"other"), nullptr);

    // Each new content takes a new id from the manager.
    KVXContent* second = manager.addContent();
    EXPECT_NE(second->contentId(), content->contentId());
    EXPECT_EQ(second->getIDProvider(), manager.getIDProvider());
    EXPECT_EQ(manager.primaryContent(), content);
}

TEST(ContentManagerTest, AddContentReturnsWhatItHoldsAndKeepsEachContentUnderItsId)
{
    // Declared before the manager, so the reader is still there when the manager and the contents
    // that point to it are destroyed.
    KVXTestPackageReader reader;
    KVXContentManager manager(&reader);
    KVXContent* a = manager.addContent(u"A", &reader);
    EXPECT_FALSE(a->isLoaded());
    EXPECT_EQ(a->packageReader(), &reader);
    // The id decides: "A" is found again with or without a reader argument, and no second content
    // is made.
    EXPECT_EQ(manager.addContent(u"A", &reader), a);
    EXPECT_EQ(manager.addContent(u"A"), a);

    // A content still without its id is handed out again, not put aside.
    KVXContent* pending = manager.addContent(KVXString(), &reader);
    EXPECT_TRUE(pending->contentId().isEmpty());
    EXPECT_TRUE(pending->href().isEmpty());
    EXPECT_EQ(manager.addContent(KVXString(), &reader), pending);
    EXPECT_EQ(manager.contentCount(), 2u);

    // Once it has its id it is held under it, and the next one is new.
    pending->parseAttributeList(KVXAttributeList{"href", "P.content.xml"});
    EXPECT_EQ(kvxText(pending->contentId()), "P");
    EXPECT_EQ(manager.getContent(u"P"), pending);
    EXPECT_EQ(ids(manager), "A P");
    KVXContent* next = manager.addContent(KVXString(), &reader);
    EXPECT_NE(next, pending);
    // Setting the id also moves the content to its place in the order: "N" was made after "P" but
    // is listed before it.
    next->setContentId(u"N");
    EXPECT_EQ(ids(manager), "A N P");

    // An id another content holds is refused, and nothing moves.
    EXPECT_KVX_THROW(next->setContentId(u"A"), KVXCore::KVXInvalidArgumentException,
                     u"A content with the provided ID already exists");
    EXPECT_EQ(kvxText(next->contentId()), "N");
    EXPECT_EQ(ids(manager), "A N P");
    EXPECT_EQ(manager.primaryContent(), a);
}

TEST(ContentManagerTest, InsertContentKeepsOnlyWhatItsIdDoesNotClashWith)
{
    KVXTestPackageReader reader;
    KVXContentManager manager(&reader);
    KVXContent* b = new KVXContent(&reader, u"B");
    EXPECT_EQ(manager.insertContent(b), b);
    EXPECT_EQ(b->contentManager(), &manager);
    EXPECT_EQ(b->owner(), static_cast<KVXCore::KVXOwner*>(&manager));
    EXPECT_EQ(manager.primaryContent(), b);

    // insertContent returns its argument whether it keeps it or not, so the result does not tell a
    // refusal; owner() or holds() does. A refused content stays with the caller, hence the
    // unique_ptr.
    std::unique_ptr<KVXContent> twin(new KVXContent(&reader, u"B"));
    EXPECT_EQ(manager.insertContent(twin.get()), twin.get());
    EXPECT_EQ(twin->owner(), nullptr);
    EXPECT_EQ(twin->contentManager(), nullptr);
    EXPECT_FALSE(manager.holds(twin.get()));
    EXPECT_EQ(manager.getContent(u"B"), b);
    EXPECT_EQ(manager.insertContent(nullptr), nullptr);
}

TEST(ContentManagerTest, RemovingThePrimaryHandsItOnOrIsRefusedWhole)
{
    KVXContentManager manager;
    // "C" is added first and so becomes the primary, though it comes last in id order.
    KVXContent* c = manager.addContent(u"C");
    KVXContent* a = manager.addContent(u"A");
    KVXContent* b = manager.addContent(u"B");
    ASSERT_EQ(manager.primaryContent(), c);

    // A new primary that is not there: refused before anything changes.
    EXPECT_KVX_THROW(manager.removeContent(u"C", u"Z", true), KVXCore::KVXUnexpectedException,
                     u"Could not set primary content since the requested content was not found");
    // A content cannot follow itself: "C" is still held at this point, yet it is refused as the
    // new primary like an unknown id.
    EXPECT_KVX_THROW(manager.removeContent(u"C", u"C", true), KVXCore::KVXUnexpectedException,
                     u"Could not set primary content since the requested content was not found");
    EXPECT_EQ(ids(manager), "A B C");
    EXPECT_EQ(manager.primaryContent(), c);
    EXPECT_EQ(c->owner(), static_cast<KVXCore::KVXOwner*>(&manager));
    EXPECT_EQ(c->contentManager(), &manager);

    // Without a new primary id the first in id order follows.
    std::unique_ptr<KVXContent> removed(manager.removeContent(u"C", KVXString(), false));
    EXPECT_EQ(removed.get(), c);
    EXPECT_EQ(c->owner(), nullptr);
    EXPECT_FALSE(c->isObservedBy(&manager));
    EXPECT_EQ(manager.primaryContent(), a);
    EXPECT_EQ(manager.removeContent(u"A", u"B", true), nullptr);
    EXPECT_EQ(manager.primaryContent(), b);
    EXPECT_EQ(manager.removeContent(u"nothing", KVXString(), true), nullptr);

    // The last one leaves no primary; the empty id then makes a new one.
    EXPECT_EQ(manager.removeContent(u"B", KVXString(), true), nullptr);
    EXPECT_EQ(manager.primaryContent(), nullptr);
    EXPECT_EQ(manager.contentCount(), 0u);
    KVXContent* fresh = manager.getContent(KVXString());
    EXPECT_EQ(manager.primaryContent(), fresh);
    EXPECT_EQ(manager.contentCount(), 1u);
}

TEST(ContentManagerTest, ContentsOtherOwnersTookOverAreLentNotDeleted)
{
    // These live outside the inner block because the manager's destructor deletes "kept", which
    // calls watcher. They also come before taken, so other still exists when taken is destroyed.
    Watcher watcher, other;
    std::unique_ptr<KVXContent> taken;
    {
        KVXContentManager manager;
        KVXContent* kept = manager.addContent(u"kept");
        kept->observe(&watcher);
        // For a moment both the unique_ptr and the manager would delete this content. The own call
        // on the next line ends that by taking it from the manager.
        taken.reset(manager.addContent(u"taken"));
        taken->own(&other);
        EXPECT_TRUE(taken->isObservedBy(&manager));

        // Removing returns it whatever the flag says.
        EXPECT_EQ(manager.removeContent(u"taken", KVXString(), true), taken.get());
        EXPECT_FALSE(taken->isObservedBy(&manager));
        // With false the manager holds and observes the content without becoming its owner, so its
        // destructor leaves it alive.
        manager.insertContent(taken.get(), false);
        EXPECT_TRUE(taken->isObservedBy(&manager));
    }
    EXPECT_EQ(watcher.deleted.size(), 1u);
    EXPECT_TRUE(other.deleted.empty());
    EXPECT_EQ(taken->observerCount(), 1u);
}

TEST(ContentManagerTest, ADeletionThatLeadsToAnotherDoesNotBreakTheDestructor)
{
    Watcher watcher, owner;
    {
        KVXContentManager manager;
        KVXContent* a = manager.addContent(u"a");
        KVXContent* b = manager.addContent(u"b");
        // Owned elsewhere, "b" is merely observed by the manager, which must not delete it itself.
        // The manager's destructor deletes "a", that calls watcher, and watcher deletes "b" while
        // the destructor is still running.
        b->own(&owner);
        a->observe(&watcher);
        // Deleting a deletes b, which tells the manager while it is at work.
        watcher.deleteWith = b;
    }
    // One entry, for "a": watcher does not observe "b", although it deletes it.
    EXPECT_EQ(watcher.deleted.size(), 1u);
}

TEST(ContentManagerTest, AContentDeletedElsewhereLeavesTheManager)
{
    KVXContentManager manager;
    Watcher owner;
    KVXContent* a = manager.addContent(u"a");
    KVXContent* b = manager.addContent(u"b");
    // The manager now just observes "a". On the delete it drops "a" from its list and passes the
    // role of primary, which "a" had as the first one added, to "b".
    a->own(&owner);
    delete a;
    EXPECT_EQ(ids(manager), "b");
    EXPECT_EQ(manager.primaryContent(), b);
}

TEST(ContentManagerTest, TheManifestBlockListsThePrimaryFirst)
{
    KVXTestPackageReader reader;
    KVXContentManager manager(&reader);
    // Without contents nothing is written, not even an empty kvx:Contents element.
    EXPECT_EQ(kvxWritten(manager, kKVXXMLManifest), "");
    manager.addContent(u"M", &reader);
    manager.addContent(u"B", &reader);
    manager.addContent(u"Z", &reader);
    // "M" leads as the primary because it was added first; the others follow in id order, "B"
    // before "Z". The descriptor and content kinds below write nothing for the same manager.
    EXPECT_EQ(kvxWritten(manager, kKVXXMLManifest),
              "<kvx:Contents><kvx:Content href=\"M.content.xml\" contentId=\"M\" mime=\"text/xml\"/>"
              "<kvx:Content href=\"B.content.xml\" contentId=\"B\" mime=\"text/xml\"/>"
              "<kvx:Content href=\"Z.content.xml\" contentId=\"Z\" mime=\"text/xml\"/></kvx:Contents>");
    EXPECT_EQ(kvxWritten(manager, kKVXXMLDescriptor), "");
    EXPECT_EQ(kvxWritten(manager, kKVXXMLContent), "");
}
