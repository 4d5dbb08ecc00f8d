/*
 * Tests how messages reach their handlers, using small handlers that write their name to a shared
 * log when they are called. A test registers handlers, dispatches a message and compares the log
 * with the names it expects, so order counts as much as presence. A callback run from inside a
 * handler lets a test register, unregister, dispatch or throw while a delivery is under way. The
 * longer tests keep a plain list of registrations beside the dispatcher, change both in step and
 * compare them as they go. Live answers are counted, so one that nobody deletes fails the
 * fixture's final check.
 */
#include "kvxapp/MessageDispatcher.h"

#include "kvxcore/base/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KVXApplicationFramework;

namespace {

class PingMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(PingMessage)
    KVX_APP_MESSAGE_HANDLER(PingMessage)
public:
    class Response : public KVXAppMessage::Response {
    public:
        // The constructor and destructor keep a count of live answers, which is how the tests see
        // who deletes what.
        explicit Response(int tag) : tag(tag) { ++alive; }
        ~Response() override { --alive; }
        uint64_t type() const override { return PingMessage::classType(); }
        int tag;
        static int alive;
    };
};
int PingMessage::Response::alive = 0;

class PongMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(PongMessage)
    KVX_APP_MESSAGE_HANDLER(PongMessage)
};

// A handler whose answer and side effect are set per test.
struct Listener : PingMessage::Handler {
    // The log is held by reference, so several listeners append to one list and their relative
    // order can be read from it.
    Listener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    KVXAppMessage::Response* handle(KVXAppMessage*) override
    {
        // The name goes into the log before the callback runs. Callbacks rely on this: the first
        // handler reached in a delivery that began with an empty log sees a size of 1, not 0.
        log.push_back(name);
        if (during)
            during();
        // Status 0 is this listener's own way of saying that it gives no answer. Any other value
        // produces a new Response carrying that status and the tag.
        if (status == 0)
            return nullptr;
        auto* r = new PingMessage::Response(tag);
        r->setStatus(status);
        return r;
    }
    std::vector<std::string>& log;
    std::string name;
    int status = 0;
    int tag = 0;
    std::function<void()> during;
};

// The using-declaration makes _unregisterAllOfType public here, so tests can call it directly on
// the fixture's dispatcher.
struct Dispatcher : KVXAppMessageDispatcher {
    using KVXAppMessageDispatcher::_unregisterAllOfType;
};

struct DispatcherTest : ::testing::Test {
    Dispatcher dispatcher;
    std::vector<std::string> log;
    PingMessage ping;
    // The count is static and so outlives a single test. A test that receives an answer in its
    // slot has to delete it, and answers that are not handed back must have been deleted by the
    // dispatcher, or this fails.
    void TearDown() override { EXPECT_EQ(PingMessage::Response::alive, 0); }

    // The handlers one delivery reaches, in order.
    std::vector<std::string> delivered()
    {
        // Clearing first means the result describes this delivery alone. The log comes back as a
        // copy, so a later clear does not change what the caller holds.
        log.clear();
        dispatcher.dispatch(&ping, nullptr);
        return log;
    }
    // Turns a test's own list of held listeners into names, the form in which the log can be
    // compared.
    static std::vector<std::string> namesOf(const std::vector<Listener*>& held)
    {
        std::vector<std::string> names;
        for (Listener* listener : held)
            names.push_back(listener->name);
        return names;
    }
};

} // namespace

TEST(MessageTypeTest, TypeIdIsTheHashOfTheBareClassName)
{
    KVXCore::tKVXFNV1A64HashKernel<char> kernel;
    // The expected id is computed here from the plain string and the FNV-1a 64-bit offset basis.
    // It holds the class name without any namespace, although the class sits in an unnamed one.
    EXPECT_EQ(PingMessage::classType(), kernel("PingMessage", 0xCBF29CE484222325ull));
    PingMessage ping;
    EXPECT_EQ(ping.type(), PingMessage::classType());
    EXPECT_NE(PingMessage::classType(), PongMessage::classType());
    PingMessage::Response response(0);
    EXPECT_EQ(response.status(), 2);
    // setStatus returns the status it replaces: a new response starts at 2, so setting 1 gives
    // back 2 and leaves 1.
    EXPECT_EQ(response.setStatus(1), 2);
    EXPECT_EQ(response.status(), 1);
}

TEST_F(DispatcherTest, NoHandlerLeavesTheSlotEmpty)
{
    KVXAppMessage::Response* slot = nullptr;
    dispatcher.dispatch(&ping, &slot);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(DispatcherTest, StatusOneStopsOnlyWithASlot)
{
    Listener first(log, "first"), second(log, "second");
    // Status 1 ends the delivery once it has an answer to hand over, so with a slot only "first"
    // is asked and the slot keeps tag 1.
    first.status = 1;
    first.tag = 1;
    second.status = 2;
    dispatcher.registerMessageHandler(&first);
    dispatcher.registerMessageHandler(&second);

    KVXAppMessage::Response* slot = nullptr;
    dispatcher.dispatch(&ping, &slot);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(static_cast<PingMessage::Response*>(slot)->tag, 1);
    // An answer left in the slot belongs to the caller.
    delete slot;

    log.clear();
    // Without a slot the same status 1 does not stop the walk and both listeners are asked. Both
    // still create an answer that this test cannot reach, so TearDown passes only if the
    // dispatcher deletes them.
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST_F(DispatcherTest, SlotEndsWithTheLastAnswer)
{
    Listener a(log, "a"), b(log, "b"), c(log, "c");
    // The listeners answer tag 1, then nothing, then tag 3. Status 2 lets the walk go on, so the
    // slot finishes with the answer of c.
    a.status = 2;
    a.tag = 1;
    c.status = 2;
    c.tag = 3;
    for (Listener* l : {&a, &b, &c})
        dispatcher.registerMessageHandler(l);
    KVXAppMessage::Response* slot = nullptr;
    dispatcher.dispatch(&ping, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(static_cast<PingMessage::Response*>(slot)->tag, 3);
    // Two answers were created and one is left: the answer of a was deleted when it lost its place
    // in the slot.
    EXPECT_EQ(PingMessage::Response::alive, 1);
    delete slot;
}

TEST_F(DispatcherTest, UnregisteringDuringADelivery)
{
    Listener self(log, "self"), later(log, "later"), last(log, "last");
    // A handler may remove itself while it is being called; the walk then has to go on to the one
    // behind it.
    self.during = [&] { dispatcher.unregisterMessageHandler(&self); };
    later.during = [&] {
        // The size is 2 only in the first delivery, where "self" was logged before "later". In the
        // second delivery the log holds just "later", so "last" is not unregistered again, which
        // would throw.
        if (log.size() == 2)
            dispatcher.unregisterMessageHandler(&last);
    };
    for (Listener* l : {&self, &later, &last})
        dispatcher.registerMessageHandler(l);
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"self", "later"}));
    EXPECT_EQ(dispatcher.handlerCount(), 1u);
    log.clear();
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"later"}));
}

TEST_F(DispatcherTest, RegisteringDuringADeliveryJoinsIt)
{
    Listener first(log, "first"), added(log, "added");
    // The new handler goes to the back of the list that is being walked, and the same delivery
    // still gets to it.
    first.during = [&] {
        if (log.size() == 1)
            dispatcher.registerMessageHandler(&added);
    };
    dispatcher.registerMessageHandler(&first);
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST_F(DispatcherTest, DoubleRegistrationAndRemoval)
{
    Listener twice(log, "twice");
    dispatcher.registerMessageHandler(&twice);
    // Registering the same handler again is not merged with the first time: it makes a second
    // registration, and one delivery calls the handler twice. Each unregistration takes away one
    // of them, so the log goes from 2 entries to 1.
    dispatcher.registerMessageHandler(&twice);
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log.size(), 2u);
    dispatcher.unregisterMessageHandler(&twice);
    log.clear();
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log.size(), 1u);
    dispatcher.unregisterMessageHandler(&twice);
    // A try block is used instead of EXPECT_THROW because the message text is checked as well.
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        dispatcher.unregisterMessageHandler(&twice);
        ADD_FAILURE() << "expected an exception";
    } catch (const KVXCore::KVXDoesNotExistException& e) {
        EXPECT_EQ(std::u16string(e.message()), u"No such handler");
    }
    try {
        dispatcher.registerMessageHandler(nullptr);
        ADD_FAILURE() << "expected an exception";
    } catch (const KVXCore::KVXInvalidArgumentException& e) {
        EXPECT_EQ(std::u16string(e.message()), u"Message handler cannot be NULL");
    }
}

TEST_F(DispatcherTest, NestedDispatchKeepsTheOuterWalkValid)
{
    Listener outer(log, "outer"), victim(log, "victim"), tail(log, "tail");
    struct PongListener : PongMessage::Handler {
        std::function<void()> during;
        KVXAppMessage::Response* handle(KVXAppMessage*) override
        {
            during();
            return nullptr;
        }
    } pong;
    // The inner delivery removes a ping handler the outer walk has not reached.
    pong.during = [&] { dispatcher.unregisterMessageHandler(&victim); };
    outer.during = [&] {
        PongMessage message;
        dispatcher.dispatch(&message, nullptr);
        // The inner delivery has ended by now but the outer one has not. The end of a nested
        // dispatch must not mark the dispatcher as idle, or a removal could disturb the list that
        // the outer walk still stands on.
        EXPECT_TRUE(dispatcher.isDispatching());
    };
    for (Listener* l : {&outer, &victim, &tail})
        dispatcher.registerMessageHandler(l);
    dispatcher.registerMessageHandler(&pong);
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "tail"}));
    EXPECT_FALSE(dispatcher.isDispatching());
    // Four handlers were registered, the ping ones and pong, and only the victim has left.
    EXPECT_EQ(dispatcher.handlerCount(), 3u);
}

TEST_F(DispatcherTest, AHandlerThatRaisesLeavesTheDispatcherUsable)
{
    Listener thrower(log, "thrower"), quitter(log, "quitter");
    quitter.during = [&] { dispatcher.unregisterMessageHandler(&quitter); };
    thrower.during = [] { KVX_THROW(KVXCore::KVXIOException, u"boom", "test"); };
    // The quitter comes first, so its removal is already made when the thrower raises. The
    // exception passes out through dispatch, which must still end its dispatching state and keep
    // that removal: one handler remains, the thrower.
    dispatcher.registerMessageHandler(&quitter);
    dispatcher.registerMessageHandler(&thrower);
    EXPECT_THROW(dispatcher.dispatch(&ping, nullptr), KVXCore::KVXIOException);
    EXPECT_FALSE(dispatcher.isDispatching());
    EXPECT_EQ(dispatcher.handlerCount(), 1u);
    // Not dispatching any more: an unregistration takes effect at once.
    dispatcher.unregisterMessageHandler(&thrower);
    EXPECT_EQ(dispatcher.handlerCount(), 0u);
}

TEST_F(DispatcherTest, DroppingATypeDuringItsDelivery)
{
    Listener a(log, "a"), b(log, "b");
    // The whole type goes while its first handler is running. The walk must not go on to b, and
    // the count is 0 once the delivery is over.
    a.during = [&] { dispatcher._unregisterAllOfType(PingMessage::classType()); };
    dispatcher.registerMessageHandler(&a);
    dispatcher.registerMessageHandler(&b);
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(dispatcher.handlerCount(), 0u);
}

TEST_F(DispatcherTest, DroppingATypeOutsideADeliveryLeavesTheOthers)
{
    // Some of the type already left, and one is held twice under a key; the
    // other type and later registrations of the dropped one are untouched.
    int key = 0;
    Listener a(log, "a"), b(log, "b"), c(log, "c"), late(log, "late");
    // Adds nothing to its base; it is registered only to show that another type's registration
    // survives, and no pong message is sent to it.
    struct Pong : PongMessage::Handler {
    } pong;
    dispatcher.registerMessageHandler(&a);
    dispatcher.registerMessageHandler(&pong);
    dispatcher.registerMessageHandler(&b, &key);
    dispatcher.registerMessageHandler(&c);
    dispatcher.registerMessageHandler(&b);
    dispatcher.unregisterMessageHandler(&a);
    dispatcher._unregisterAllOfType(PingMessage::classType());
    // Once a has left, the type still has b under the key, c, and b without a key. Dropping the
    // type takes these three and leaves only pong.
    EXPECT_EQ(dispatcher.handlerCount(), 1u);
    EXPECT_TRUE(delivered().empty());
    // Dropping a type must also forget which handlers were registered, so removing b on its own
    // now fails like that of an unknown handler.
    EXPECT_THROW(dispatcher.unregisterMessageHandler(&b), KVXCore::KVXDoesNotExistException);
    dispatcher.registerMessageHandler(&late, &key);
    dispatcher.registerMessageHandler(&c);
    EXPECT_EQ(delivered(), (std::vector<std::string>{"late", "c"}));
    log.clear();
    // Registrations made after the drop work under the old key too: late matches the key, and c
    // has none and so is asked for any key.
    dispatcher.dispatch(&ping, nullptr, &key);
    EXPECT_EQ(log, (std::vector<std::string>{"late", "c"}));
    EXPECT_EQ(dispatcher.handlerCount(), 3u);
    dispatcher.unregisterMessageHandler(&pong);
    dispatcher._unregisterAllOfType(PingMessage::classType());
    EXPECT_EQ(dispatcher.handlerCount(), 0u);
}

TEST_F(DispatcherTest, AKeyedDeliveryAsksTheHandlersOfItsKeyAndThoseWithout)
{
    // Only the address of a key matters. Both variables hold 0, yet the deliveries below tell them
    // apart.
    int sectionA = 0, sectionB = 0;
    Listener everyone(log, "everyone"), a1(log, "a1"), b1(log, "b1"), a2(log, "a2"), late(log, "late");
    // Keyed and unkeyed handlers are mixed on purpose. For section A the result has to keep the
    // order of registration across both sorts, a1, everyone, a2, late, rather than put one sort
    // before the other.
    dispatcher.registerMessageHandler(&a1, &sectionA);
    dispatcher.registerMessageHandler(&everyone);
    dispatcher.registerMessageHandler(&b1, &sectionB);
    dispatcher.registerMessageHandler(&a2, &sectionA);
    dispatcher.registerMessageHandler(&late);

    dispatcher.dispatch(&ping, nullptr, &sectionA);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "everyone", "a2", "late"}));
    log.clear();
    dispatcher.dispatch(&ping, nullptr, &sectionB);
    EXPECT_EQ(log, (std::vector<std::string>{"everyone", "b1", "late"}));
    // A plain delivery reaches every handler of the type, keyed or not.
    log.clear();
    dispatcher.dispatch(&ping, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "everyone", "b1", "a2", "late"}));

    // The slot holds the answer of the last handler asked for the key.
    a2.status = 2;
    a2.tag = 7;
    KVXAppMessage::Response* slot = nullptr;
    // a2 answers with tag 7, but late is asked after it and returns nothing, which empties the
    // slot again. The answer of a2 must be deleted at that point.
    dispatcher.dispatch(&ping, &slot, &sectionA);
    EXPECT_EQ(slot, nullptr);
    late.status = 1;
    late.tag = 8;
    // late is now the last to answer, so its tag 8 replaces the 7 of a2.
    dispatcher.dispatch(&ping, &slot, &sectionA);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(static_cast<PingMessage::Response*>(slot)->tag, 8);
    delete slot;

    dispatcher.unregisterMessageHandler(&a1);
    log.clear();
    dispatcher.dispatch(&ping, nullptr, &sectionA);
    EXPECT_EQ(log, (std::vector<std::string>{"everyone", "a2", "late"}));
}

TEST_F(DispatcherTest, AKeyedDeliveryTakesInHandlersRegisteredDuringIt)
{
    int key = 0;
    Listener first(log, "first"), keyed(log, "keyed"), open(log, "open"), leaving(log, "leaving");
    first.during = [&] {
        if (log.size() == 1) {
            dispatcher.registerMessageHandler(&keyed, &key);
            dispatcher.registerMessageHandler(&open);
            // "leaving" is already registered under the key but has not been reached yet, so this
            // delivery must pass over it while taking in the two added just before.
            dispatcher.unregisterMessageHandler(&leaving);
        }
    };
    dispatcher.registerMessageHandler(&first, &key);
    dispatcher.registerMessageHandler(&leaving, &key);
    dispatcher.dispatch(&ping, nullptr, &key);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "keyed", "open"}));
    // Two registrations at the start, two added and one removed make 3.
    EXPECT_EQ(dispatcher.handlerCount(), 3u);
}

TEST_F(DispatcherTest, ManyRegistrationsKeepTheirOrderAsOthersLeave)
{
    // Enough handlers, and enough of them leaving, that the dispatcher drops
    // emptied places more than once; each delivery is checked against the
    // registrations still held, in registration order.
    const int kHandlers = 300;
    int keys[3] = {};
    std::vector<std::unique_ptr<Listener>> listeners;
    struct Held {
        Listener* listener;
        const void* key;
    };
    std::vector<Held> held;
    for (int i = 0; i < kHandlers; ++i) {
        listeners.emplace_back(new Listener(log, std::to_string(i)));
        // Handler 10 gets keys[2] because 10 % 4 is 2, while handler 7 gets no key because 7 % 4
        // is 3.
        const void* key = i % 4 == 3 ? nullptr : &keys[i % 4];
        // Every tenth handler is registered twice, the second time without a key.
        if (key)
            dispatcher.registerMessageHandler(listeners.back().get(), key);
        else
            dispatcher.registerMessageHandler(listeners.back().get());
        held.push_back({listeners.back().get(), key});
        // Thirty handlers have a number divisible by ten, so the 300 handlers make 330
        // registrations. Both entries of such a handler stand next to each other in the list.
        if (i % 10 == 0) {
            dispatcher.registerMessageHandler(listeners.back().get());
            held.push_back({listeners.back().get(), nullptr});
        }
    }
    // The rule for who is asked, worked out from the plain list: a plain delivery takes all
    // entries, a keyed one takes those with the same key and those without a key.
    auto expected = [&](const void* key, bool plain) {
        std::vector<std::string> names;
        for (const Held& entry : held)
            if (plain || !entry.key || entry.key == key)
                names.push_back(entry.listener->name);
        return names;
    };
    auto check = [&] {
        log.clear();
        dispatcher.dispatch(&ping, nullptr);
        EXPECT_EQ(log, expected(nullptr, true));
        // The loop variable has to be a reference. A copy would have an address of its own, under
        // which no handler is registered.
        for (const int& key : keys) {
            log.clear();
            dispatcher.dispatch(&ping, nullptr, &key);
            EXPECT_EQ(log, expected(&key, false));
        }
        EXPECT_EQ(dispatcher.handlerCount(), held.size());
    };
    check();
    // Leaving in an order unlike the registrations': a removal takes the
    // earliest registration of the handler.
    for (int round = 0; round < 4; ++round) {
        // Each round starts one lower and takes wider steps. Handler 290, held twice, loses its
        // keyed registration in round 0 and the other in round 1. Round 3 comes to it again and
        // finds nothing left.
        for (int i = kHandlers - 1 - round; i >= 0; i -= 3 + round) {
            Listener* leaving = listeners[size_t(i)].get();
            auto first = std::find_if(held.begin(), held.end(), [&](const Held& e) { return e.listener == leaving; });
            // A handler that left in an earlier round is skipped, since unregistering it again
            // would throw.
            if (first == held.end())
                continue;
            dispatcher.unregisterMessageHandler(leaving);
            held.erase(first);
        }
        check();
    }
    // Some leave during a delivery: those not yet asked are not asked.
    Listener* stopper = held.front().listener;
    // The leavers are gathered beforehand because the callback erases from the held list. The
    // filter matters at once: entry 1 is the second registration of the stopper itself.
    std::vector<Listener*> going;
    for (size_t i = 1; i < held.size(); i += 2)
        if (held[i].listener != stopper)
            going.push_back(held[i].listener);
    stopper->during = [&] {
        // The stopper is called twice in one delivery. Only the first call finds a log size of 1,
        // so the removals happen once.
        if (log.size() != 1)
            return;
        for (Listener* leaving : going) {
            dispatcher.unregisterMessageHandler(leaving);
            held.erase(std::find_if(held.begin(), held.end(), [&](const Held& e) { return e.listener == leaving; }));
        }
    };
    log.clear();
    dispatcher.dispatch(&ping, nullptr);
    // The callback has to go before the next check. The stopper is still the first one reached, so
    // the callback would run again and unregister handlers that are already gone.
    stopper->during = nullptr;
    std::vector<std::string> asked = expected(nullptr, true);
    // All the leavers stood behind the stopper's first entry, so this delivery must match the list
    // as it is after the removals.
    EXPECT_EQ(log, asked);
    check();
    while (!held.empty()) {
        dispatcher.unregisterMessageHandler(held.back().listener);
        // The search starts at the front although the listener was picked from the back. If it is
        // held twice, the dispatcher took its earlier registration, so the earlier entry must go
        // here too.
        auto last = std::find_if(held.begin(), held.end(),
                                 [&](const Held& e) { return e.listener == held.back().listener; });
        held.erase(last);
    }
    check();
    EXPECT_THROW(dispatcher.unregisterMessageHandler(listeners.front().get()), KVXCore::KVXDoesNotExistException);
}

TEST_F(DispatcherTest, HandlersThatLeaveAndComeBackBetweenDeliveriesJoinAtTheBack)
{
    // Leaving and coming back with no delivery between, in numbers that make
    // the dispatcher drop emptied places while registering: the order stays
    // that of the registrations held, and one key's delivery finds its own.
    const int kHandlers = 100;
    int key = 0;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<Listener*> held;
    for (int i = 0; i < kHandlers; ++i) {
        listeners.emplace_back(new Listener(log, std::to_string(i)));
        // Odd listeners are registered under the key, even ones with an explicit null key, which
        // counts as having none.
        dispatcher.registerMessageHandler(listeners.back().get(), i % 2 ? &key : nullptr);
        held.push_back(listeners.back().get());
    }
    for (int round = 0; round < 5; ++round) {
        // A round moves listeners of one parity to the back. Round 0 moves the even ones, giving
        // 1, 3, ..., 99, 0, 2, ..., 98. Round 1 then moves the odd ones behind those.
        for (int i = round; i < kHandlers; i += 2) {
            Listener* moving = listeners[size_t(i)].get();
            dispatcher.unregisterMessageHandler(moving);
            dispatcher.registerMessageHandler(moving, i % 2 ? &key : nullptr);
            held.erase(std::find(held.begin(), held.end(), moving));
            held.push_back(moving);
        }
        EXPECT_EQ(delivered(), namesOf(held));
        std::vector<std::string> keyed;
        log.clear();
        // No handler is registered under this key, so the delivery must reach exactly the handlers
        // without a key: the even ones, in their present order.
        int other = 0;
        dispatcher.dispatch(&ping, nullptr, &other);
        for (Listener* listener : held)
            if (std::stoi(listener->name) % 2 == 0)
                keyed.push_back(listener->name);
        EXPECT_EQ(log, keyed);
    }
    EXPECT_EQ(dispatcher.handlerCount(), size_t(kHandlers));
    // The earliest is held twice: leaving takes the first registration.
    Listener* twice = held.front();
    // The new registration is at the back and the old one at the front. Removing the front one has
    // the effect of moving the handler to the back, which the list repeats by erasing its first
    // entry.
    dispatcher.registerMessageHandler(twice);
    dispatcher.unregisterMessageHandler(twice);
    held.erase(held.begin());
    held.push_back(twice);
    EXPECT_EQ(delivered(), namesOf(held));
    for (Listener* listener : held)
        dispatcher.unregisterMessageHandler(listener);
    EXPECT_EQ(dispatcher.handlerCount(), 0u);
    EXPECT_THROW(dispatcher.unregisterMessageHandler(held.front()), KVXCore::KVXDoesNotExistException);
}

TEST_F(DispatcherTest, LeavingTakesTheEarliestRegistrationWhateverTheOrder)
{
    // "+X" registers X, "-X" takes its earliest registration away; after
    // every step a delivery must reach what a plain list says is held.
    const std::vector<std::string> scripts = {
        "+A +B +C +D -D -C -B -A",
        "+A +X +B +X -X -X -B -A",
        "+A +B +C +D -D +B -B -C -B -A",
        "+A +B +C -C +A -A -B -A",
        "+X +A +X -X -X -A",
    };
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        std::map<char, std::unique_ptr<Listener>> listeners;
        std::vector<std::string> held;
        // A step is two characters and a space, so the index moves by 3 and at / 3 is the number
        // of the step, counted from 0.
        for (size_t at = 0; at + 1 < script.size(); at += 3) {
            const std::string name(1, script[at + 1]);
            // The same letter gives the same listener throughout a script, so that a second "+X"
            // is a second registration of one handler. After "+A +X +B +X -X" the order is A, B,
            // X.
            auto& listener = listeners[script[at + 1]];
            if (!listener)
                listener.reset(new Listener(log, name));
            if (script[at] == '+') {
                dispatcher.registerMessageHandler(listener.get());
                held.push_back(name);
            } else {
                dispatcher.unregisterMessageHandler(listener.get());
                held.erase(std::find(held.begin(), held.end(), name));
            }
            EXPECT_EQ(delivered(), held) << "after step " << at / 3;
        }
        // The dispatcher is shared by the scripts while the listeners end with each of them, so a
        // script has to take away all it registered.
        EXPECT_EQ(dispatcher.handlerCount(), 0u);
    }
    // Many handlers leaving from the back while some come again, across the
    // dispatcher dropping emptied places.
    std::vector<std::unique_ptr<Listener>> many;
    std::vector<Listener*> held;
    for (int i = 0; i < 120; ++i) {
        many.emplace_back(new Listener(log, std::to_string(i)));
        dispatcher.registerMessageHandler(many.back().get());
        held.push_back(many.back().get());
    }
    for (int i = 119; i >= 0; --i) {
        Listener* leaving = many[size_t(i)].get();
        dispatcher.unregisterMessageHandler(leaving);
        held.erase(std::find(held.begin(), held.end(), leaving));
        // The first hit is 112, which registers 56 again while its first registration is still
        // there. When the loop gets down to 56, the early registration goes and the later one at
        // the back stays.
        if (i % 9 == 4) {
            Listener* again = many[size_t(i / 2)].get();
            dispatcher.registerMessageHandler(again);
            held.push_back(again);
        }
        ASSERT_EQ(delivered(), namesOf(held)) << "after " << i << " left";
    }
    // Thirteen handlers came back during the loop, from 56 down to 2, and still hold their later
    // registration.
    for (Listener* listener : std::vector<Listener*>(held))
        dispatcher.unregisterMessageHandler(listener);
    EXPECT_EQ(dispatcher.handlerCount(), 0u);
}

namespace {

// A message and handler of any type id, so one test can hold several runs.
struct KindMessage : KVXAppMessage {
    explicit KindMessage(uint64_t kind) : kind(kind) {}
    uint64_t type() const override { return kind; }
    uint64_t kind;
};

struct KindListener : KVXAppMessage::Handler {
    KindListener(std::vector<std::string>& log, uint64_t kind, std::string name)
        : log(log), kind(kind), name(std::move(name))
    {
    }
    // The type id is chosen per object and must equal that of the message for the handler to be
    // asked.
    uint64_t type() const override { return kind; }
    KVXAppMessage::Response* handle(KVXAppMessage*) override
    {
        log.push_back(name);
        if (during)
            during();
        return nullptr;
    }
    std::vector<std::string>& log;
    uint64_t kind;
    std::string name;
    std::function<void()> during;
};


// Runs a script of steps against a fresh dispatcher: "+A2" registers A under
// key 2 ("+A": no key), "-A" takes A's earliest registration away, "+40x1"
// and "-30x" register and take away that many numbered handlers; a leading
// digit names one of three types. After every step each type's plain and
// keyed deliveries must reach what a plain list says it holds, and at the end
// every registration leaves.
void RunScript(const std::string& script)
{
    SCOPED_TRACE(script);
    std::vector<std::string> log;
    KVXAppMessageDispatcher types;
    // Key number 0 means no key, so keys[0] is not registered under and only numbers 1 and 2 stand
    // for addresses in this array.
    int keys[3] = {};
    std::map<std::string, std::unique_ptr<KindListener>> listeners;
    std::vector<std::pair<std::string, int>> held[3];
    auto listener = [&](int type, const std::string& name) {
        // The type number is part of the lookup name: "0A" and "1A" are two listeners, although
        // both write "A" to the log.
        auto& made = listeners[std::to_string(type) + name];
        if (!made)
            made.reset(new KindListener(log, 100 + type, name));
        return made.get();
    };
    auto add = [&](int type, const std::string& name, int key) {
        if (key)
            types.registerMessageHandler(listener(type, name), &keys[key]);
        else
            types.registerMessageHandler(listener(type, name));
        held[type].emplace_back(name, key);
    };
    auto take = [&](int type, const std::string& name) {
        types.unregisterMessageHandler(listener(type, name));
        auto& list = held[type];
        // Finds the first entry of that name whatever its key, the same choice the dispatcher is
        // expected to make.
        list.erase(std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == name; }));
    };
    auto check = [&](const std::string& step) {
        size_t count = 0;
        for (int kind = 0; kind < 3; ++kind) {
            KindMessage message(100 + kind);
            count += held[kind].size();
            // Key 0 stands for the plain delivery. With A under key 1, B without a key and C under
            // key 2, key 0 expects A, B, C and key 1 expects A, B.
            for (int key = 0; key < 3; ++key) {
                std::vector<std::string> expected;
                for (const auto& entry : held[kind])
                    if (key == 0 || entry.second == 0 || entry.second == key)
                        expected.push_back(entry.first);
                log.clear();
                types.dispatch(&message, nullptr, key ? &keys[key] : nullptr);
                EXPECT_EQ(log, expected) << "after " << step << ", type " << kind << ", key " << key;
            }
        }
        EXPECT_EQ(types.handlerCount(), count) << "after " << step;
    };
    size_t at = 0;
    while (at < script.size()) {
        // For the last step find returns npos, which min turns into the end of the script. The
        // next position is then past the end and the loop stops.
        const size_t end = std::min(script.find(' ', at), script.size());
        std::string step = script.substr(at, end - at);
        at = end + 1;
        // "1+A2" splits into type 1 and "+A2"; a step without a leading digit is for type 0.
        const int type = std::isdigit(static_cast<unsigned char>(step[0])) ? step[0] - '0' : 0;
        const std::string rest = std::isdigit(static_cast<unsigned char>(step[0])) ? step.substr(1) : step;
        // A lower-case x marks a counted step and so cannot serve as a handler name. "+40x1" gives
        // count 40 and key 1; in "-30x" nothing follows the x and the key is 0.
        const size_t times = rest.find('x');
        if (times != std::string::npos) {
            const int count = std::stoi(rest.substr(1, times - 1));
            const int key = times + 1 < rest.size() ? rest[times + 1] - '0' : 0;
            // Numbering starts at n0 for adding and for taking away, so a removal hits the oldest
            // of the block: "+40x1" followed by "-30x" leaves n30 to n39.
            for (int i = 0; i < count; ++i) {
                if (rest[0] == '+')
                    add(type, "n" + std::to_string(i), key);
                else
                    take(type, "n" + std::to_string(i));
            }
        } else if (rest[0] == '+') {
            add(type, rest.substr(1, 1), rest.size() > 2 ? rest[2] - '0' : 0);
        } else {
            take(type, rest.substr(1, 1));
        }
        // A counted step is checked once, after all its handlers have come or gone.
        check(step);
    }
    for (int type = 0; type < 3; ++type)
        while (!held[type].empty())
            take(type, held[type].back().first);
    check("the end");
}

} // namespace

TEST_F(DispatcherTest, KeyedDeliveriesFollowEveryRegistrationWhenKeysComeLate)
{
    // One type whose keys come after registrations without one.
    const std::vector<std::string> scripts = {
        "+A +B +C +D1 +E",
        "+A +B -A +C1 +D +E1 -B",
        "+A1 +B1 +C1 -B +D1 +E2 -A -C +F1",
        "+A +A1 +B2 +A -A -A +C1 -A",
        "+A +B +C +D +E +F -A -B -C +G1 -D +H1 -E -F -G",
    };
    // Each script runs on a dispatcher and log of its own, so the fixture's are still unused
    // below. In the first script, key 1 reaches A to E and key 2 all of them but D.
    for (const std::string& script : scripts)
        RunScript(script);
    int keys[3] = {};
    // The first keyed registration of a type, made while a keyed delivery of
    // it walks handlers without keys, joins that walk in its place.
    Listener first(log, "first"), second(log, "second"), keyed(log, "keyed"), open(log, "open"),
        other(log, "other");
    first.during = [&] {
        if (log.size() == 1) {
            dispatcher.registerMessageHandler(&keyed, &keys[1]);
            // This one joins during the walk too, but under another key, so the delivery has to
            // pass over it and still reach "open" behind it.
            dispatcher.registerMessageHandler(&other, &keys[2]);
            dispatcher.registerMessageHandler(&open);
        }
    };
    dispatcher.registerMessageHandler(&first);
    dispatcher.registerMessageHandler(&second);
    log.clear();
    dispatcher.dispatch(&ping, nullptr, &keys[1]);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "keyed", "open"}));
}

// The three types use the same key addresses, so a change in one must not show in the others. In
// the script with counted steps, type 0 drops to ten handlers while type 1 still holds 40 and type
// 2 holds 20.
TEST(DispatcherTypesTest, TypesRegisteredUnderTheSameKeysKeepTheirOwnDeliveries)
{
    // The types take the same keys in step, fall out of step, run ahead and
    // fall behind, drop every handler and gather enough leavers to be rebuilt.
    for (const char* script : {
             "0+A1 1+A1 2+A1 0+B2 1+B2 2+B2 0+C 1+C 2+C 0+D1 1+D1 2+D1 1-B 0-A 2-D",
             "0+A1 1+A1 0+B2 1+B1 0+C1 1+C2 2+A1 2+B2 2+C2",
             "0+A1 0+B1 0+C2 0+D 1+A1 1+B1 1+C1 1+D 2+A1 2+B1 2+C2 2+D2",
             "0+A 1+A 0+B1 1+B1 2+A1 2+B 0+C 1+C2",
             "0+A1 1+A1 0-A 0+B1 1+B2 0+C2 0+D1 1+E1 1-A 1+F1",
             "0+A 0+B 1+A 1+B 2+A1 0+C1 1+C1 0+D 1+D 2+B",
             "0+40x1 1+40x1 2+20x2 0-30x 0+E1 1+E1 2+E2 1-35x 1+F 0+F 2+F 0+G2 1+G2",
             "0+36x2 1+36x2 0-36x 1+H1 0+H1 0+I2 1+I2 1-36x 0+J1 1+J1",
             "0+A1 0+B1 1+A 1+B 1+C1 1+D 0+C2",
             "0+16x1 1+16x1 0+A2 0+B 1+C 1+D2",
         })
        RunScript(script);
}

TEST_F(DispatcherTest, AKeyedDeliveryOfATypeBehindAnotherTakesInWhatJoinsIt)
{
    // Type 1 walks key 1 while type 0, under the same keys, is two places
    // ahead; what type 1 takes during the walk, under key 1 or another, is
    // reached in its place, and type 0 keeps its own.
    int keys[3] = {};
    KindListener a0(log, 100, "a0"), b0(log, 100, "b0"), c0(log, 100, "c0"), d0(log, 100, "d0");
    KindListener a1(log, 101, "a1"), b1(log, 101, "b1"), c1(log, 101, "c1"), d1(log, 101, "d1");
    dispatcher.registerMessageHandler(&a0, &keys[1]);
    dispatcher.registerMessageHandler(&a1, &keys[1]);
    dispatcher.registerMessageHandler(&b0, &keys[1]);
    dispatcher.registerMessageHandler(&c0, &keys[1]);
    a1.during = [&] {
        if (log.size() == 1) {
            // Registered under key 2 during a walk for key 1: the walk passes over it, and only
            // the last delivery below, for key 2, finds it.
            dispatcher.registerMessageHandler(&b1, &keys[2]);
            dispatcher.registerMessageHandler(&c1, &keys[1]);
            dispatcher.registerMessageHandler(&d1);
        }
    };
    KindMessage one(101), zero(100);
    dispatcher.dispatch(&one, nullptr, &keys[1]);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "c1", "d1"}));
    // Type 0 takes key 2 only after type 1 did. Its key 1 delivery must stay a0, b0, c0, and its
    // key 2 delivery must find d0 and nothing of type 1.
    dispatcher.registerMessageHandler(&d0, &keys[2]);
    log.clear();
    dispatcher.dispatch(&zero, nullptr, &keys[1]);
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "c0"}));
    log.clear();
    dispatcher.dispatch(&zero, nullptr, &keys[2]);
    EXPECT_EQ(log, (std::vector<std::string>{"d0"}));
    log.clear();
    dispatcher.dispatch(&one, nullptr, &keys[2]);
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "d1"}));
    EXPECT_EQ(dispatcher.handlerCount(), 8u);
}
