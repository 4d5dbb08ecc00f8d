#ifndef Y2D_DRAWINGMETADATA_H
#define Y2D_DRAWINGMETADATA_H

#include "y2d/info/Metadata.h"
#include "y2d/info/NamedViewList.h"
#include "y2d/info/Units.h"

#include <cstdint>

// The informational part of a rendition: the version of the stream being
// read, as its header gives it, which informational members are defined,
// the named views and the units. It is not change-tracked: a writer writes
// these opcodes itself.
class WT_Drawing_Metadata {
public:
    enum Field : uint32_t {
        Description = 0x1,
        Author = 0x2,
        Comments = 0x4,
        Creator = 0x8,
        Created = 0x10,
        Modified = 0x20,
        Source_Filename = 0x40,
        Source_Created = 0x80,
        Source_Modified = 0x100,
        Named_View_List = 0x200,
        Units = 0x400,
        Copyright = 0x800,
        Keywords = 0x1000,
        Title = 0x2000,
        Subject = 0x4000,
    };

    uint32_t fields_defined() const { return _fields_defined; }
    void set_fields_defined(uint32_t fields) { _fields_defined = fields; }
    // Writes the members the defined fields name, in the stream's fixed
    // order, then clears the fields.
    WT_Result sync(WT_Stream& stream);

    int32_t major_revision() const { return _major_revision; }
    int32_t minor_revision() const { return _minor_revision; }
    void set_revision(int32_t major, int32_t minor)
    {
        _major_revision = major;
        _minor_revision = minor;
    }
    // major * 100 + minor.
    int32_t decimal_revision() const { return _major_revision * 100 + _minor_revision; }

    WT_Named_View_List& named_view_list() { return _named_view_list; }
    const WT_Named_View_List& named_view_list() const { return _named_view_list; }
    WT_Units& units() { return _units; }
    const WT_Units& units() const { return _units; }

    // The informational texts and time stamps, as the stream last gave them.
#define WT_DECLARE_METADATA_ACCESSORS(Kind, Id, Field, Word, action, member)                \
    Kind& member() { return _##member; }                                                    \
    const Kind& member() const { return _##member; }
    WT_METADATA_TEXT_KINDS(WT_DECLARE_METADATA_ACCESSORS)
    WT_METADATA_TIME_KINDS(WT_DECLARE_METADATA_ACCESSORS)
#undef WT_DECLARE_METADATA_ACCESSORS

private:
    uint32_t _fields_defined = 0;
    int32_t _major_revision = 0;
    int32_t _minor_revision = 0;
    WT_Named_View_List _named_view_list;
    WT_Units _units;
#define WT_DECLARE_METADATA_MEMBER(Kind, Id, Field, Word, action, member) Kind _##member;
    WT_METADATA_TEXT_KINDS(WT_DECLARE_METADATA_MEMBER)
    WT_METADATA_TIME_KINDS(WT_DECLARE_METADATA_MEMBER)
#undef WT_DECLARE_METADATA_MEMBER
};

#endif
