#ifndef Y2D_FILL_H
#define Y2D_FILL_H

#include "y2d/attributes/OnOffAttribute.h"

// Whether the closed figures that follow are filled: "F" on, "f" off.
class WT_Fill : public WT_On_Off_Attribute {
public:
    static constexpr int32_t Object_Id = 20;

    explicit WT_Fill(bool fill = false) : WT_On_Off_Attribute(fill, 'F', 'f') {}

    bool fill() const { return on(); }

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    // Stores the fill in the current rendition and switches its delineate
    // off: the two exclude each other.
    static WT_Result default_action(WT_Fill& fill, WT_Stream& stream);
};

#endif
