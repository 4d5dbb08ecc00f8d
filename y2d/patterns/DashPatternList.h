#ifndef Y2D_DASHPATTERNLIST_H
#define Y2D_DASHPATTERNLIST_H

#include "y2d/stream/Object.h"

class WT_Dash_Pattern;

// The dash patterns written so far, newest first.
class WT_Dash_Pattern_List : public WT_Item_List {
public:
    // A copy of the pattern goes in front; none when it cannot be made.
    const WT_Dash_Pattern* add(const WT_Dash_Pattern& pattern);
    // The newest pattern of the number, or the null pattern: never none.
    const WT_Dash_Pattern& find(int32_t number) const;
    static const WT_Dash_Pattern& null_pattern();
};

#endif
