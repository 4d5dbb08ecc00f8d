/*
 * Exercises objects that have at most one owner and a set of observers, by recording which
 * callbacks reach whom and in what order. Recorders append to a shared log; a test changes owner
 * or observers, deletes the item and compares the whole log, so a missing, doubled or misplaced
 * call fails. A former owner stays in the set unless it disowns with forget, and deletion tells
 * the set in address order except the present owner. Recorders and log must outlive the item.
 */
#include "TestSupport.h"

#include "kvxcore/base/Owner.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/containers/SkipList.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace KVXCore;

namespace {

typedef std::vector<std::string> Log;

// The log is not owned and both callbacks use it unchecked, so a default-built Recorder needs its
// log set before an item can reach it.
class Recorder : public KVXOwner {
public:
    Recorder() = default;
    Recorder(Log* log, const std::string& name) : log(log), name(name) {}
    void ownershipReleased(KVXOwnable*) override { log->push_back(name + " released"); }
    void ownableDeleted(KVXOwnable* ownable) override
    {
        // Logged before onDeleted runs, so a callback that takes this recorder out of the set
        // still leaves its entry.
        log->push_back(name + " deleted");
        if (onDeleted)
            onDeleted(ownable);
    }

    Log* log = nullptr;
    std::string name;
    std::function<void(KVXOwnable*)> onDeleted;
};

class Item : public KVXOwnable {
public:
    // Notifies while the object is still a whole Item. The logs expect each observer once, so the
    // base destructor's own notification must not repeat this one.
    ~Item() override { _notifyDelete(); }
};

// Three recorders in ascending address order, as the owner set orders them.
struct Recorders {
    explicit Recorders(Log* log)
    {
        // Array elements lie at rising addresses, so A, B, C is both the name order and the
        // address order, and the expected logs can be written alphabetically.
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            r[i].log = log;
            r[i].name = names[i];
        }
    }
    Recorder r[3];
};

} // namespace

TEST(OwnerTest, OwnershipMovesAndDeletionTellsTheFormerOwner)
{
    Log log;
    Recorders rs(&log);
    Recorder &a = rs.r[0], &b = rs.r[1];
    Item* item = new Item();
    EXPECT_EQ(item->owner(), nullptr);
    item->own(&a);
    item->own(&a); // already the owner: nothing
    EXPECT_TRUE(log.empty());
    item->own(&b);
    EXPECT_EQ(item->owner(), &b);
    EXPECT_EQ(log, (Log{"A released"}));
    delete item;
    // A is told because it stayed in the set after losing the item; B, the owner at the time, is
    // not told.
    EXPECT_EQ(log, (Log{"A released", "A deleted"}));
}

TEST(OwnerTest, DisownCases)
{
    struct Case {
        const char* name;
        bool forget;
        Log expected;
    } cases[] = {
        {"forget", true, {"A released"}},
        {"keep", false, {"A released", "A deleted"}},
    };
    // Both cases log the release. Only keep leaves A in the set, so only there does the later
    // delete add "A deleted".
    for (const Case& c : cases) {
        Log log;
        Recorders rs(&log);
        Item* item = new Item();
        item->own(&rs.r[0]);
        EXPECT_FALSE(item->disown(&rs.r[1], c.forget)); // not the owner
        EXPECT_TRUE(log.empty()) << c.name;
        EXPECT_TRUE(item->disown(&rs.r[0], c.forget));
        EXPECT_EQ(item->owner(), nullptr);
        EXPECT_FALSE(item->disown(&rs.r[0], c.forget)); // no owner any more
        delete item;
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST(OwnerTest, ObserveAndUnobserve)
{
    Log log;
    Recorders rs(&log);
    Recorder &owner = rs.r[0], &d = rs.r[1];
    Item* item = new Item();
    item->observe(&d);
    item->observe(&d);
    EXPECT_EQ(item->observerCount(), 1u);
    EXPECT_TRUE(item->unobserve(&d));
    EXPECT_FALSE(item->isObservedBy(&d));

    item->own(&owner);
    item->observe(&owner); // the owner is ignored as an observer
    EXPECT_FALSE(item->unobserve(&owner));
    EXPECT_EQ(item->owner(), &owner);
    delete item;
    EXPECT_TRUE(log.empty());
}

TEST(OwnerTest, NullOwnersAreIgnored)
{
    Log log;
    Recorders rs(&log);
    // Declared after the recorders and so destroyed before them, which keeps its owner alive for
    // as long as it may be used.
    Item item;
    item.own(nullptr);
    item.observe(nullptr);
    EXPECT_EQ(item.observerCount(), 0u);
    item.own(&rs.r[0]);
    item.own(nullptr);
    EXPECT_EQ(item.owner(), &rs.r[0]);
    EXPECT_FALSE(item.disown(nullptr, true));
    EXPECT_TRUE(log.empty());
}

TEST(OwnerTest, DeletionTellsTheSetInOrderButNotTheOwner)
{
    Log log;
    Recorders rs(&log);
    Item* item = new Item();
    // Members join as C, B, A, yet A is told before C: the order comes from the addresses, not
    // from the time of joining. B is skipped as the owner.
    item->observe(&rs.r[2]);
    item->own(&rs.r[1]);
    item->observe(&rs.r[0]);
    delete item;
    EXPECT_EQ(log, (Log{"A deleted", "C deleted"}));
}

TEST(OwnerTest, ObserversMayLeaveDuringTheNotification)
{
    struct Case {
        const char* name;
        int leaver;  // the observer that unobserves while told
        int unobserved; // whom it unobserves
        Log expected;
    } cases[] = {
        {"itself", 0, 0, {"A deleted", "B deleted", "C deleted"}},
        {"a later one", 0, 1, {"A deleted", "C deleted"}},
        {"the last one", 1, 2, {"A deleted", "B deleted"}},
        {"an earlier one", 2, 0, {"A deleted", "B deleted", "C deleted"}},
    };
    for (const Case& c : cases) {
        Log log;
        Recorders rs(&log);
        Item* item = new Item();
        for (Recorder& r : rs.r)
            item->observe(&r);
        Recorder* unobserved = &rs.r[c.unobserved];
        // Changes the set in the middle of the notification. A later member taken out must not be
        // told: when A removes B, the log reads A, C. Removing one already told, as C does with A,
        // changes nothing.
        rs.r[c.leaver].onDeleted = [unobserved](KVXOwnable* o) { o->unobserve(unobserved); };
        delete item;
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST(OwnerTest, ObserversAreToldEvenWhenTheDerivedClassForgets)
{
    class Forgetful : public KVXOwnable {};
    Log log;
    Recorders rs(&log);
    Forgetful* item = new Forgetful();
    item->observe(&rs.r[0]);
    delete item;
    EXPECT_EQ(log, (Log{"A deleted"}));
}

TEST(OwnerTest, ACopyIsANewObject)
{
    Log log;
    Recorders rs(&log);
    Item original;
    original.own(&rs.r[0]);
    original.observe(&rs.r[1]);
    // Neither the owner nor the observers come along; otherwise A and B would hear of the deletion
    // of an object they never took on.
    Item copy(original);
    EXPECT_EQ(copy.owner(), nullptr);
    EXPECT_EQ(copy.observerCount(), 0u);
    Item assigned;
    assigned = original;
    EXPECT_EQ(assigned.owner(), nullptr);
}

namespace {

// A container in the manner of the package model's: owns some items,
// observes others, and lets go of all of them when it goes.
class Holder : public KVXOwner {
public:
    ~Holder() override
    {
        // Copied out first, since deleting or letting go of an item must not change the list under
        // the iterator.
        std::vector<KVXOwnable*> held;
        KVXPointer<KVXSortedList<KVXOwnable*>::Iterator> it(_items.iterator());
        for (; it->valid(); it->next())
            held.push_back(it->get());
        _items.clear();
        for (KVXOwnable* item : held) {
            // Ownership may have moved since add, so the item is asked now. Items in the list must
            // still be alive: observed ones that die are taken out by ownableDeleted, and an owned
            // one, whose death is not told to its owner, must be deleted only here.
            if (item->owner() == this)
                delete item;
            else
                _letGo(item);
        }
    }
    void add(KVXOwnable* item, bool owned)
    {
        _items.insert(item, false);
        if (owned)
            item->own(this);
        else
            item->observe(this);
    }
    uint32_t count() const { return _items.size(); }
    // An item whose ownership went elsewhere stays held, as an observed one.
    void ownableDeleted(KVXOwnable* item) override { _items.erase(item); }

private:
    KVXSortedList<KVXOwnable*> _items;
};

} // namespace

TEST(OwnerTest, ContainersLetGoWhenDestroyed)
{
    // Under AddressSanitizer a notification reaching a destroyed holder is
    // a use after free; here none may happen.
    Item* observed = new Item();
    Item* owned = new Item();
    Item* formerlyOwned = new Item();
    Holder* first = new Holder();
    Holder* second = new Holder();
    first->add(observed, false);
    first->add(owned, true);
    second->add(owned, false);
    first->add(formerlyOwned, true);
    formerlyOwned->disown(first, false); // stays in the set as a former owner
    second->add(formerlyOwned, true);

    EXPECT_TRUE(formerlyOwned->isObservedBy(first));
    // first counts as a former owner and second as the present one, since the owner is a member of
    // the set too.
    EXPECT_EQ(formerlyOwned->observerCount(), 2u);

    delete first; // deletes what it owns, lets go of the rest
    EXPECT_EQ(formerlyOwned->observerCount(), 1u); // only its owner, second
    EXPECT_EQ(observed->observerCount(), 0u);
    delete observed;
    EXPECT_EQ(second->count(), 1u); // told that owned was deleted
    delete second; // deletes formerlyOwned, whose set no longer names first
}

TEST(OwnerTest, TheSetFollowsEveryChangeAcrossFewAndManyMembers)
{
    // Each step adds or takes away one of five recorders (in ascending
    // address order); the set must agree with a plain model after every
    // step and tell exactly its members but the owner, in order, at the end.
    struct Step {
        char op; // o: own, d: disown and forget, k: disown and keep, b: observe, u: unobserve
        int who;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"one, then none", {{'b', 3}, {'u', 3}}},
        {"two out of order", {{'b', 4}, {'b', 1}}},
        {"the lower of two leaves", {{'b', 0}, {'b', 2}, {'u', 0}, {'b', 1}}},
        {"the same one twice", {{'b', 2}, {'b', 2}, {'u', 2}, {'u', 2}}},
        {"an absent one leaves", {{'b', 1}, {'u', 3}, {'b', 0}, {'u', 4}}},
        {"the lower of two leaves, a higher one comes", {{'b', 0}, {'b', 2}, {'u', 0}, {'b', 4}}},
        {"past two and back", {{'b', 4}, {'b', 0}, {'b', 2}, {'u', 4}, {'u', 0}, {'u', 2}, {'b', 3}, {'b', 1}}},
        {"all five, then some leave", {{'b', 2}, {'b', 4}, {'b', 0}, {'b', 3}, {'b', 1}, {'u', 0}, {'u', 3}}},
        {"an owner among observers", {{'b', 1}, {'o', 3}, {'b', 4}, {'b', 0}, {'u', 3}}},
        {"ownership moves on", {{'o', 0}, {'o', 2}, {'o', 4}, {'b', 1}}},
        {"a former owner stays or goes", {{'o', 1}, {'k', 1}, {'o', 2}, {'d', 2}, {'b', 0}}},
    };
    for (const Case& c : cases) {
        Log log;
        Recorder r[5];
        const char* names[] = {"A", "B", "C", "D", "E"};
        for (int i = 0; i < 5; ++i) {
            r[i].log = &log;
            r[i].name = names[i];
        }
        // Indices of the expected members, the owner included. Being a std::set it runs in rising
        // order, which matches the address order of r.
        std::set<int> model;
        int owner = -1;
        Item* item = new Item();
        for (const Step& step : c.steps) {
            KVXOwner* who = &r[step.who];
            switch (step.op) {
            case 'o':
                item->own(who);
                // The previous owner is left in the model, as a change of owner does not take it
                // out of the set.
                model.insert(step.who);
                owner = step.who;
                break;
            case 'd':
            case 'k':
                item->disown(who, step.op == 'd');
                if (step.op == 'd')
                    model.erase(step.who);
                // Holds without asking disown for its result, because the steps disown only the
                // present owner.
                owner = -1;
                break;
            case 'b':
                item->observe(who);
                if (step.who != owner)
                    model.insert(step.who);
                break;
            case 'u':
                item->unobserve(who);
                // The owner cannot leave by unobserve. In the case with an owner among observers,
                // D owns, so {'u', 3} changes nothing and A, B and E are told.
                if (step.who != owner)
                    model.erase(step.who);
                break;
            }
            ASSERT_EQ(item->observerCount(), model.size()) << c.name;
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(item->isObservedBy(&r[i]), model.count(i) != 0) << c.name << " " << names[i];
        }
        log.clear();
        delete item;
        Log told;
        for (int i : model)
            if (i != owner)
                told.push_back(std::string(names[i]) + " deleted");
        EXPECT_EQ(log, told) << c.name;
    }
}
