#ifndef Y2D_ATTRIBUTEURL_H
#define Y2D_ATTRIBUTEURL_H

#include "y2d/URL.h"

// URLs that belong to one other attribute of the rendition, named by its
// object id: the rendition writes them just before that attribute, then
// empties them.
class WT_Attribute_URL : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 116;
    static constexpr int32_t No_Attribute = -1;

    WT_Attribute_URL() = default;

    WT_URL_List& url() { return _items; }
    const WT_URL_List& url() const { return _items; }
    int32_t instance_number() const { return _instance_number; }
    // The object id of the attribute the URLs belong to.
    int32_t attribute_id() const { return _attribute_id; }
    void set_attribute_id(int32_t id) { _attribute_id = id; }
    // No items and no attribute.
    void clear();

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    // Always copied into the current rendition and written: the rendition
    // calls it only in front of the attribute it belongs to.
    WT_Result sync(WT_Stream& stream) const override;
    // Equal instances, equal attribute ids and equal items.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Attribute_URL& url, WT_Stream& stream);

private:
    int32_t _instance_number = -1;
    int32_t _attribute_id = No_Attribute;
    WT_URL_List _items;
};

#endif
