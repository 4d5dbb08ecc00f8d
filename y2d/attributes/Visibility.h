/*
 * Gives the two-state attribute its pair of opcode bytes, its object id and its place in the
 * rendition; reading, writing and comparison are inherited.
 */
#ifndef Y2D_VISIBILITY_H
#define Y2D_VISIBILITY_H

#include "y2d/attributes/OnOffAttribute.h"

// Whether what follows is shown: "V" on, "v" off.
class WT_Visibility : public WT_On_Off_Attribute {
public:
    static constexpr int32_t Object_Id = 68;

    // An attribute made without an argument is visible.
    explicit WT_Visibility(bool visible = true) : WT_On_Off_Attribute(visible, 'V', 'v') {}

    bool visible() const { return on(); }

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Visibility& visibility, WT_Stream& stream);
};

#endif
