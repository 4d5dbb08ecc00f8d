// The transmitter, the undoable executing receiver, command groups and the
// undo and redo commands, driven with commands and a vendor of the test's own.
#include "StandInTestSupport.h"

#include "host/commands/CommandTransmitter.h"
#include "host/commands/UndoableExecutingReceiver.h"
#include "host/interfaces/CommandInterfaces.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/SafeArray.h"

using Platform::ComObject;
using Platform::ComPtr;

namespace {

// One log is shared by the commands, contexts, vendor and sink of a test, so the order of its
// entries is the order of calls across all of them.
typedef std::vector<std::string> Log;

// A command that names itself in the log for each step it takes.
class TestCommand : public IDataChangeCommand {
public:
    TestCommand(Log* log, std::string name) : _log(log), _name(std::move(name)) {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommand>(this, iid); }

    // The step is logged before its result is returned, so a command set to fail still shows that
    // it was called.
    HRESULT Execute(IUnknown* context) override { return _step("execute", context, failExecute); }
    HRESULT Undo(IUnknown* context) override { return _step("undo", context, failUndo); }
    HRESULT Redo(IUnknown* context) override { return _step("redo", context, S_OK); }
    HRESULT CaptureViewState(IUnknown*) override { return S_OK; }
    HRESULT RestoreViewState(IUnknown*) override { return S_OK; }
    HRESULT get_Param(ULONG, VARIANT*) override { return E_FAIL; }
    HRESULT put_Param(ULONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Chatter(VARIANT_BOOL* v) override { return answer(v, chatter); }
    HRESULT get_UndoKiller(VARIANT_BOOL* v) override { return answer(v, undoKiller); }
    // Without a page the caller's variant is left as it was, which is why callers initialise it
    // first. With one, the caller gets a string of its own to release with VariantClear.
    HRESULT get_AffectedPages(VARIANT* pages) override
    {
        if (page.empty())
            return S_OK;
        pages->vt = VT_BSTR;
        pages->bstrVal = SysAllocString(page.c_str());
        return S_OK;
    }
    HRESULT get_IsDirtying(VARIANT_BOOL* v) override { return answer(v, true); }

    // Set by a test before it transmits the command: the two results are what Execute and Undo
    // answer, the flags and the page what the getters report.
    HRESULT failExecute = S_OK;
    HRESULT failUndo = S_OK;
    bool chatter = false;
    bool undoKiller = false;
    std::u16string page;

private:
    static HRESULT answer(VARIANT_BOOL* out, bool value)
    {
        *out = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Adds "without context" when the context is null or does not offer ICommandContext2, so the
    // log also proves what the receiver passed along.
    HRESULT _step(const char* what, IUnknown* context, HRESULT result)
    {
        ComPtr<ICommandContext2> typed;
        bool hasContext = context && SUCCEEDED(typed.queryFrom(context));
        _log->push_back(std::string(what) + " " + _name + (hasContext ? "" : " without context"));
        return result;
    }

    // Borrowed: the log must outlive the command, also while a receiver keeps the command in its
    // history.
    Log* _log;
    std::string _name;
};

class TestContext : public ICommandContext2 {
public:
    explicit TestContext(Log* log) : _log(log) {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<ICommandContext2>(this, iid); }
    HRESULT Complete() override
    {
        _log->push_back("complete");
        return S_OK;
    }
    HRESULT CaptureViewState(BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT RestoreViewState(BSTR, BSTR) override { return E_NOTIMPL; }

private:
    Log* _log;
};

class TestVendor : public ICommandContextVendor2 {
public:
    explicit TestVendor(Log* log) : _log(log) {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<ICommandContextVendor2>(this, iid); }
    // The new context goes out with the reference Create gave it, and releasing it is up to the
    // caller.
    HRESULT Vend(ICommandContext2** context) override
    {
        _log->push_back("vend");
        *context = ComObject<TestContext>::Create(nullptr, _log);
        return S_OK;
    }
    // Forwards to the context, so "complete" appears in the log whether the receiver completes
    // through the vendor or on the context itself.
    HRESULT Complete(ICommandContext2* context) override { return context->Complete(); }
    HRESULT get_ContextId(BSTR* id) override
    {
        *id = nullptr;
        return S_OK;
    }
    HRESULT put_ContextId(BSTR) override { return S_OK; }

private:
    Log* _log;
};

// Listens for changes of the undo and redo state and logs the value as a number, 1 for possible
// and 0 for not.
class StateSink : public IDataChangeCommandReceiverEvents {
public:
    explicit StateSink(Log* log) : _log(log) {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommandReceiverEvents>(this, iid); }
    HRESULT OnUndoStateChange(BOOL undoable) override
    {
        _log->push_back("undo state " + std::to_string(undoable));
        return S_OK;
    }
    HRESULT OnRedoStateChange(BOOL redoable) override
    {
        _log->push_back("redo state " + std::to_string(redoable));
        return S_OK;
    }

private:
    Log* _log;
};

// Each test starts with one transmitter feeding one receiver, which has a vendor and a connected
// sink, all writing to the same log.
class CommandMachineryTest : public StandInTest {
protected:
    void SetUp() override
    {
        transmitter = create<IDataChangeCommandTransmitter>(kTransmitterProgId);
        receiver = create<IDataChangeCommandReceiver2>(kUndoableReceiverProgId);
        ASSERT_TRUE(transmitter && receiver);
        ComPtr<ICommandContextVendor2> vendor;
        // attach takes over the reference that Create returns without adding another; the sink and
        // the commands are made in the same way.
        vendor.attach(ComObject<TestVendor>::Create(nullptr, &log));
        ASSERT_EQ(receiver->put_CommandContextVendor(vendor.get()), S_OK);
        ASSERT_EQ(transmitter->AddReceiver(receiver.get()), S_OK);

        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(container.queryFrom(receiver.get()), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(Platform::uuidof<IDataChangeCommandReceiverEvents>(), point.put()),
                  S_OK);
        ComPtr<IDataChangeCommandReceiverEvents> sink;
        sink.attach(ComObject<StateSink>::Create(nullptr, &log));
        // The local pointer to the sink ends with SetUp, and from then on the connection keeps it
        // alive. The cookie is what a test needs to end that connection.
        ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    }

    ComPtr<ComObject<TestCommand>> command(const std::string& name)
    {
        ComPtr<ComObject<TestCommand>> made;
        made.attach(ComObject<TestCommand>::Create(nullptr, &log, name));
        return made;
    }

    // The commands are added in the order of the list, which is the order they are to run in.
    // Failures are reported with EXPECT because a function returning a value cannot use ASSERT.
    ComPtr<IDataChangeCommandGroup> group(std::initializer_list<IDataChangeCommand*> commands)
    {
        ComPtr<IDataChangeCommandGroup> made = create<IDataChangeCommandGroup>(kCommandGroupProgId);
        for (IDataChangeCommand* c : commands)
            EXPECT_EQ(made->AddCommand(c), S_OK);
        return made;
    }

    // Undo and redo are commands too, made anew for each call and sent down the same path as any
    // other.
    HRESULT undo() { return transmitter->Transmit(create<IDataChangeCommand>(kUndoCommand2ProgId).get()); }
    HRESULT redo() { return transmitter->Transmit(create<IDataChangeCommand>(kRedoCommand2ProgId).get()); }

    // Reaches the concrete receiver behind the interface, for the stack depths and next commands
    // that the tests compare.
    KVXHost::UndoableExecutingReceiver& host()
    {
        return *dynamic_cast<KVXHost::UndoableExecutingReceiver*>(receiver.get());
    }

    // Swapping empties the log, so the next call gives only what happened since this one.
    Log take()
    {
        Log taken;
        taken.swap(log);
        return taken;
    }

    // Declared before the pointers below and therefore destroyed after them: what they release may
    // still hold a pointer to this log.
    Log log;
    ComPtr<IDataChangeCommandTransmitter> transmitter;
    ComPtr<IDataChangeCommandReceiver2> receiver;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

// Takes the getter as a member pointer, so one helper reads both CanUndo and CanRedo; whatever is
// not VARIANT_FALSE counts as true.
bool flag(HRESULT (IDataChangeCommandReceiver2::*get)(VARIANT_BOOL*), IDataChangeCommandReceiver2* receiver)
{
    VARIANT_BOOL value = 0;
    EXPECT_EQ((receiver->*get)(&value), S_OK);
    return value != VARIANT_FALSE;
}

} // namespace

TEST_F(CommandMachineryTest, ExecuteUndoRedoAndTheirStateEventsInOrder)
{
    auto a = command("A");
    ASSERT_EQ(transmitter->Transmit(a.get()), S_OK);
    // The context is asked for before the command runs and completed after it; only then do the
    // events come, undo before redo.
    EXPECT_EQ(take(), (Log{"vend", "execute A", "complete", "undo state 1", "redo state 0"}));
    EXPECT_TRUE(flag(&IDataChangeCommandReceiver2::get_CanUndo, receiver.get()));
    EXPECT_FALSE(flag(&IDataChangeCommandReceiver2::get_CanRedo, receiver.get()));

    ASSERT_EQ(undo(), S_OK);
    EXPECT_EQ(take(), (Log{"vend", "undo A", "complete", "undo state 0", "redo state 1"}));
    ASSERT_EQ(redo(), S_OK);
    EXPECT_EQ(take(), (Log{"vend", "redo A", "complete", "undo state 1", "redo state 0"}));

    // A new command after an undo drops what could have been redone.
    ASSERT_EQ(undo(), S_OK);
    ASSERT_EQ(transmitter->Transmit(command("B").get()), S_OK);
    take();
    // After A was undone the depths were 0 and 1. B takes the place in the undo history and A is
    // gone from the redo side, which leaves 1 and 0.
    EXPECT_EQ(host().undoDepth(), 1u);
    EXPECT_EQ(host().redoDepth(), 0u);
    EXPECT_EQ(redo(), S_OK);
    EXPECT_EQ(take(), Log{}) << "nothing to redo: no context, no event";
}

TEST_F(CommandMachineryTest, AGroupRunsInOrderAndUndoesInReverse)
{
    auto a = command("A"), b = command("B"), c = command("C");
    ASSERT_EQ(transmitter->Transmit(group({a.get(), b.get(), c.get()}).get()), S_OK);
    // One context serves the whole group: a single vend and a single complete enclose all three
    // commands, and the events come once.
    EXPECT_EQ(take(), (Log{"vend", "execute A", "execute B", "execute C", "complete", "undo state 1", "redo state 0"}));
    ASSERT_EQ(undo(), S_OK);
    EXPECT_EQ(take(), (Log{"vend", "undo C", "undo B", "undo A", "complete", "undo state 0", "redo state 1"}));
    ASSERT_EQ(redo(), S_OK);
    EXPECT_EQ(take(), (Log{"vend", "redo A", "redo B", "redo C", "complete", "undo state 1", "redo state 0"}));
    EXPECT_EQ(host().undoDepth(), 1u) << "one step for the whole group";
}

TEST_F(CommandMachineryTest, AFailingCommandLeavesBothStacksUnchanged)
{
    ASSERT_EQ(transmitter->Transmit(command("A").get()), S_OK);
    ASSERT_EQ(transmitter->Transmit(command("B").get()), S_OK);
    // Leaves A to undo and B to redo, so that both stacks hold something a failure could disturb.
    ASSERT_EQ(undo(), S_OK);
    take();
    // Kept to compare identity: equal depths alone would not show that the same commands are still
    // on top.
    IDataChangeCommand* nextUndo = host().nextUndo();
    IDataChangeCommand* nextRedo = host().nextRedo();

    auto failing = command("F");
    failing->failExecute = E_ACCESSDENIED;
    EXPECT_EQ(transmitter->Transmit(failing.get()), E_ACCESSDENIED);
    EXPECT_EQ(take(), (Log{"vend", "execute F"})) << "not completed, no event";
    EXPECT_EQ(host().undoDepth(), 1u);
    EXPECT_EQ(host().redoDepth(), 1u);
    EXPECT_EQ(host().nextUndo(), nextUndo);
    EXPECT_EQ(host().nextRedo(), nextRedo);

    // A group whose second command fails takes back its first.
    auto a = command("G1"), f = command("G2");
    f->failExecute = E_FAIL;
    EXPECT_EQ(transmitter->Transmit(group({a.get(), f.get()}).get()), E_FAIL);
    // G2 ran but failed, so only G1 is undone. There is no complete and no event, and the group
    // enters neither stack.
    EXPECT_EQ(take(), (Log{"vend", "execute G1", "execute G2", "undo G1"}));
    EXPECT_EQ(host().undoDepth(), 1u);
    EXPECT_EQ(host().redoDepth(), 1u);

    // An undo that fails keeps the command where it was.
    ASSERT_EQ(redo(), S_OK);
    take();
    auto stubborn = command("S");
    stubborn->failUndo = E_FAIL;
    ASSERT_EQ(transmitter->Transmit(stubborn.get()), S_OK);
    take();
    EXPECT_EQ(undo(), E_FAIL);
    EXPECT_EQ(host().nextUndo(), static_cast<IDataChangeCommand*>(stubborn.get()));
    EXPECT_EQ(host().redoDepth(), 0u);
}

TEST_F(CommandMachineryTest, UndoAndRedoWithNothingToStepAnswerFalse)
{
    // Asked directly, the receiver says S_FALSE when there is nothing to step. The transmitter
    // turns that into S_OK, so a caller of Transmit cannot tell the two apart.
    EXPECT_EQ(receiver->Receive(create<IDataChangeCommand>(kUndoCommand2ProgId).get()), S_FALSE);
    EXPECT_EQ(receiver->Receive(create<IDataChangeCommand>(kRedoCommand2ProgId).get()), S_FALSE);
    EXPECT_EQ(undo(), S_OK) << "the transmitter answers only failures";
    EXPECT_EQ(take(), Log{});
}

TEST_F(CommandMachineryTest, ChatterIsNotKeptAndAnUndoKillerEmptiesTheHistory)
{
    ASSERT_EQ(transmitter->Transmit(command("A").get()), S_OK);
    auto chatter = command("C");
    chatter->chatter = true;
    ASSERT_EQ(transmitter->Transmit(chatter.get()), S_OK);
    // The chatter command ran, yet A is still the only step in the history.
    EXPECT_EQ(host().undoDepth(), 1u);
    auto killer = command("K");
    killer->undoKiller = true;
    ASSERT_EQ(transmitter->Transmit(killer.get()), S_OK);
    // The killer removes A and is not kept itself, otherwise the depth would be 1.
    EXPECT_EQ(host().undoDepth(), 0u);
    EXPECT_EQ(take().back(), "redo state 0");
}

TEST_F(CommandMachineryTest, TheUndoCommandAnswersForWhatItUndid)
{
    // The first and third command share a page, so the group has three commands but only two pages
    // to report.
    auto a = command("A"), b = command("B"), again = command("A2");
    a->page = u"sheet_1";
    b->page = u"sheet_2";
    again->page = u"sheet_1";
    auto both = group({a.get(), b.get(), again.get()});
    VARIANT pages;
    VariantInit(&pages);
    ASSERT_EQ(both->get_AffectedPages(&pages), S_OK);
    ASSERT_EQ(pages.vt, VT_SAFEARRAY);
    // Started at -1, so a call that sets nothing cannot pass for a lower bound of 0.
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(pages.parray, 1, &lower);
    SafeArrayGetUBound(pages.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 1) << "each page once";
    // Index 1 is the second page in order of first appearance; the repeated sheet_1 adds nothing
    // after it.
    LONG second = 1;
    BSTR page = nullptr;
    ASSERT_EQ(SafeArrayGetElement(pages.parray, &second, &page), S_OK);
    EXPECT_EQ(std::u16string(page), u"sheet_2");
    // SafeArrayGetElement hands out a copy of the string, so it is freed here, apart from the
    // array that VariantClear destroys.
    SysFreeString(page);
    VariantClear(&pages);

    ASSERT_EQ(transmitter->Transmit(both.get()), S_OK);
    // Kept in a variable, unlike in undo(), because the same object is asked before and after it
    // has undone something.
    ComPtr<IDataChangeCommand> marker = create<IDataChangeCommand>(kUndoCommand2ProgId);
    VariantInit(&pages);
    ASSERT_EQ(marker->get_AffectedPages(&pages), S_OK);
    EXPECT_EQ(pages.vt, VT_EMPTY) << "nothing undone yet";
    ASSERT_EQ(transmitter->Transmit(marker.get()), S_OK);
    // After undoing the group the marker reports pages, as the group itself did; before, its
    // variant stayed empty.
    ASSERT_EQ(marker->get_AffectedPages(&pages), S_OK);
    EXPECT_EQ(pages.vt, VT_SAFEARRAY);
    VariantClear(&pages);
    VARIANT_BOOL dirtying = VARIANT_FALSE;
    EXPECT_EQ(marker->get_IsDirtying(&dirtying), S_OK);
    EXPECT_EQ(dirtying, VARIANT_TRUE);
}

TEST_F(CommandMachineryTest, TheTransmitterPassesEachCommandToEveryReceiverOnce)
{
    // This receiver gets neither a vendor nor a sink. In the log its part is therefore the bare
    // "execute A without context", after everything the first receiver wrote.
    ComPtr<IDataChangeCommandReceiver2> second = create<IDataChangeCommandReceiver2>(kUndoableReceiverProgId);
    EXPECT_EQ(transmitter->AddReceiver(receiver.get()), S_FALSE) << "already there";
    ASSERT_EQ(transmitter->AddReceiver(second.get()), S_OK);
    auto a = command("A");
    ASSERT_EQ(transmitter->Transmit(a.get()), S_OK);
    EXPECT_EQ(take(), (Log{"vend", "execute A", "complete", "undo state 1", "redo state 0",
                           "execute A without context"}));

    EXPECT_EQ(transmitter->RemoveReceiver(receiver.get()), S_OK);
    // Removing a receiver that is no longer there is no error, just as adding one twice is not;
    // both answer S_FALSE.
    EXPECT_EQ(transmitter->RemoveReceiver(receiver.get()), S_FALSE);
    auto failing = command("F");
    failing->failExecute = E_ABORT;
    EXPECT_EQ(transmitter->Transmit(failing.get()), E_ABORT);
    // Only the second receiver is left, so the command runs once, and its failure comes back
    // through Transmit unchanged.
    EXPECT_EQ(take(), Log{"execute F without context"});
    // The test transmitted twice, A and F. The journal counts calls and not deliveries, though A
    // went to two receivers.
    EXPECT_EQ(KVXHost::hostJournal().count("transmitter.Transmit("), 2u);
}

TEST_F(CommandMachineryTest, ASinkThatLeavesHearsNoMore)
{
    EXPECT_EQ(host().sinkCount(), 1u);
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    // A cookie is good for one Unadvise; using it again finds no connection.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(transmitter->Transmit(command("A").get()), S_OK);
    // The command still gets its context and is completed; only the two state events are missing.
    EXPECT_EQ(take(), (Log{"vend", "execute A", "complete"}));

    ComPtr<IConnectionPointContainer> container;
    container.queryFrom(receiver.get());
    ComPtr<IConnectionPoint> none;
    // The container knows the receiver's event interface, but a command interface is not one it
    // offers a connection point for.
    EXPECT_EQ(container->FindConnectionPoint(Platform::uuidof<IDataChangeCommand>(), none.put()),
              CONNECT_E_NOCONNECTION);
    // Starts at 7 so that the 0 checked below must have been written by the refused Advise.
    DWORD refused = 7;
    // A command does not implement the event interface, so it is turned away as a sink.
    EXPECT_EQ(point->Advise(command("not a sink").get(), &refused), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(refused, 0u);
}
