// The pages a group of commands affects, one page per command as a move of
// every sheet makes them. Against a baseline that only asks each command for
// its page, the cost per command must stay flat from 1,000 to 64,000.
#include "host/commands/CommandGroup.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Compares asking a command group for its affected pages with asking the same commands one at a
// time. Commands puts the same PageCommand objects into a group and a vector, and the two
// benchmarks read the pages from one or the other. PageCommand is a stub whose execute, undo and
// redo do nothing; it exists to answer with one page name of its own.
class PageCommand : public IDataChangeCommand {
public:
    explicit PageCommand(std::u16string page) : _page(std::move(page)) {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommand>(this, iid); }

    HRESULT Execute(IUnknown*) override { return S_OK; }
    HRESULT Undo(IUnknown*) override { return S_OK; }
    HRESULT Redo(IUnknown*) override { return S_OK; }
    HRESULT CaptureViewState(IUnknown*) override { return S_OK; }
    HRESULT RestoreViewState(IUnknown*) override { return S_OK; }
    HRESULT get_Param(ULONG, VARIANT*) override { return E_FAIL; }
    HRESULT put_Param(ULONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Chatter(VARIANT_BOOL* v) override { return flag(v); }
    HRESULT get_UndoKiller(VARIANT_BOOL* v) override { return flag(v); }
    HRESULT get_IsDirtying(VARIANT_BOOL* v) override { return flag(v); }
    HRESULT get_AffectedPages(VARIANT* pages) override
    {
        pages->vt = VT_BSTR;
        // Each call allocates a new string that the caller owns and frees with VariantClear. Both
        // benchmarks pay for this allocation, so it does not favour either.
        pages->bstrVal = SysAllocString(_page.c_str());
        return S_OK;
    }

private:
    static HRESULT flag(VARIANT_BOOL* v)
    {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    std::u16string _page;
};

struct Commands {
    // The commands of the group in the order they were added, each held by a reference of its own.
    std::vector<Platform::ComPtr<IDataChangeCommand>> each;
    Platform::ComPtr<KVXHost::DataChangeCommandGroup> group;

    explicit Commands(int count)
    {
        group.attach(Platform::ComObject<KVXHost::DataChangeCommandGroup>::Create(nullptr));
        for (int i = 0; i < count; ++i) {
            // Digits are ASCII, so they can be widened one by one: 12 gives sheet_12. No two
            // commands name the same page, so the group's answer covers as many pages as there are
            // commands.
            std::string digits = std::to_string(i);
            auto* command =
                Platform::ComObject<PageCommand>::Create(nullptr, u"sheet_" + std::u16string(digits.begin(), digits.end()));
            Platform::ComPtr<IDataChangeCommand> held;
            held.attach(command);
            group->AddCommand(held.get());
            each.push_back(held);
        }
    }
};

void BM_GroupAffectedPages(benchmark::State& state)
{
    Commands commands(int(state.range(0)));
    for (auto _ : state) {
        VARIANT pages;
        VariantInit(&pages);
        commands.group->get_AffectedPages(&pages);
        benchmark::DoNotOptimize(pages.parray);
        // Freeing the answer is timed here and in the baseline alike.
        VariantClear(&pages);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EachCommandsPageBaseline(benchmark::State& state)
{
    Commands commands(int(state.range(0)));
    for (auto _ : state) {
        // Taken by reference, so that the loop does not add and release a COM reference for each
        // command.
        for (auto& command : commands.each) {
            VARIANT page;
            VariantInit(&page);
            command->get_AffectedPages(&page);
            benchmark::DoNotOptimize(page.bstrVal);
            VariantClear(&page);
        }
    }
    // One item is one command, as in the group benchmark, so the two rates can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_GroupAffectedPages)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EachCommandsPageBaseline)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
