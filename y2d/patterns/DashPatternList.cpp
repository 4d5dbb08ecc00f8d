/*
 * Keeps copies of dash patterns in a linked list and finds them by id. add puts each copy at the
 * head and find walks from there, so a later pattern hides an earlier one with the same id.
 */
#include "y2d/patterns/DashPatternList.h"

#include "y2d/patterns/DashPattern.h"

#include <new>

namespace {

struct Dash_Pattern_Item : WT_Item {
    explicit Dash_Pattern_Item(const WT_Dash_Pattern& kept) : pattern(kept) {}
    // Matches the plain new in add; an item must not be created any other way.
    void delete_item() override { delete this; }

    WT_Dash_Pattern pattern;
};

} // namespace

const WT_Dash_Pattern* WT_Dash_Pattern_List::add(const WT_Dash_Pattern& pattern)
{
    Dash_Pattern_Item* item = nullptr;
    try {
        item = new Dash_Pattern_Item(pattern);
    } catch (...) {
        // Covers a failed allocation as well as a pattern copy that throws.
        return nullptr;
    }
    add_head(*item);
    return &item->pattern;
}

const WT_Dash_Pattern& WT_Dash_Pattern_List::find(int32_t number) const
{
    for (const WT_Item* item = head(); item; item = item->next()) {
        // Holds as long as the list contains only items made by add.
        const WT_Dash_Pattern& pattern = static_cast<const Dash_Pattern_Item*>(item)->pattern;
        if (pattern.dash_id() == number)
            return pattern;
    }
    return null_pattern();
}

const WT_Dash_Pattern& WT_Dash_Pattern_List::null_pattern()
{
    static const WT_Dash_Pattern none;
    return none;
}
