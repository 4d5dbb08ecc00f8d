#ifndef Y2D_ATTRIBUTEURL_H
#define Y2D_ATTRIBUTEURL_H

#include "y2d/nodes/URL.h"

// URLs that belong to one other attribute of the rendition, named by its
// object id: the rendition writes them just before that attribute, then
// empties them. The id is not part of the stream form.
class WT_Attribute_URL : public WT_URL_Base {
public:
    static constexpr int32_t Object_Id = 116;
    static constexpr int32_t No_Attribute = -1;

    WT_Attribute_URL() = default;
    WT_Attribute_URL(const WT_Attribute_URL& other);
    // Items, instance and attribute id.
    WT_Attribute_URL& operator=(const WT_Attribute_URL& other);

    // The object id of the attribute the URLs belong to.
    int32_t attribute_id() const { return _attribute_id; }
    void set_attribute_id(int32_t id) { _attribute_id = id; }
    // No items and no attribute.
    void clear();

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    // Always copied into the current rendition and written: the rendition
    // calls it only in front of the attribute it belongs to.
    WT_Result sync(WT_Stream& stream) const override;
    // Equal instances, equal attribute ids and equal items.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Attribute_URL& url, WT_Stream& stream);

protected:
    const char* opcode_word() const override { return "(AttributeURL"; }

private:
    int32_t _attribute_id = No_Attribute;
};

#endif
