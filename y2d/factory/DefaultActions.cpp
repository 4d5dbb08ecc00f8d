// The default object actions. Each kind's default belongs with the kind;
// this table says which slot starts with which.
#include "y2d/stream/Stream.h"

#include "y2d/compression/CompressionMarker.h"
#include "y2d/drawables/Contour.h"
#include "y2d/info/NamedView.h"
#include "y2d/info/PlotInfo.h"
#include "y2d/info/Units.h"
#include "y2d/values/Origin.h"

// The kinds whose default keeps what was read: the attributes go into the
// current rendition, the units into its metadata, an origin's point becomes
// the current point.
#define WT_KEPT_KINDS(X)                                                      \
    X(WT_Attribute_URL, attribute_url_action)                                 \
    X(WT_Background, background_action)                                       \
    X(WT_Block_Ref, block_ref_action)                                         \
    X(WT_Code_Page, code_page_action)                                         \
    X(WT_Color, color_action)                                                 \
    X(WT_Color_Map, color_map_action)                                         \
    X(WT_Compression_Marker, compressed_data_moniker_action)                  \
    X(WT_Contrast_Color, contrast_color_action)                               \
    X(WT_Dash_Pattern, dash_pattern_action)                                   \
    X(WT_Delineate, delineate_action)                                         \
    X(WT_Directory, directory_action)                                         \
    X(WT_Fill, fill_action)                                                   \
    X(WT_Fill_Pattern, fill_pattern_action)                                   \
    X(WT_Font, font_action)                                                   \
    X(WT_Font_Extension, font_extension_action)                               \
    X(WT_Inked_Area, inked_area_action)                                       \
    X(WT_Layer, layer_action)                                                 \
    X(WT_Line_Pattern, line_pattern_action)                                   \
    X(WT_Line_Style, line_style_action)                                       \
    X(WT_Line_Weight, line_weight_action)                                     \
    X(WT_Lines_Overwrite, lines_overwrite_action)                             \
    X(WT_Macro_Index, macro_index_action)                                     \
    X(WT_Macro_Scale, macro_scale_action)                                     \
    X(WT_Marker_Glyph, marker_glyph_action)                                   \
    X(WT_Marker_Size, marker_size_action)                                     \
    X(WT_Named_View, named_view_action)                                       \
    X(WT_Node, node_action)                                                   \
    X(WT_Origin, origin_action)                                               \
    X(WT_Pen_Pattern, pen_pattern_action)                                     \
    X(WT_PenPat_Options, penpat_options_action)                               \
    X(WT_Plot_Info, plot_info_action)                                         \
    X(WT_Plot_Optimized, plot_optimized_action)                               \
    X(WT_Projection, projection_action)                                       \
    X(WT_Text_Background, text_background_action)                             \
    X(WT_Text_HAlign, text_halign_action)                                     \
    X(WT_Text_VAlign, text_valign_action)                                     \
    X(WT_Units, units_action)                                                 \
    X(WT_URL, url_action)                                                     \
    X(WT_User_Fill_Pattern, user_fill_pattern_action)                         \
    X(WT_User_Hatch_Pattern, user_hatch_pattern_action)                       \
    X(WT_View, view_action)                                                   \
    X(WT_Viewport, viewport_action)                                           \
    X(WT_Visibility, visibility_action)

namespace {

// The default of every slot whose kind keeps nothing in the stream.
template <typename Kind>
WT_Result no_op_action(Kind&, WT_Stream&)
{
    // The object and the stream are both left untouched, and Success reports the object as dealt
    // with.
    return WT_Result::Success;
}

// Reading stops at the trailer.
WT_Result end_of_stream_action(WT_End_Of_KVX&, WT_Stream&)
{
    // The end is told through the result alone; neither the trailer object nor the stream is
    // changed here.
    return WT_Result::End_Of_Stream;
}

} // namespace

// Fills the slots in layers, where a later assignment replaces an earlier one: the no-op first,
// then the trailer's action, then the kinds that keep what was read. Calling this again puts the
// defaults back over actions set in the meantime, so a caller's own actions have to be set after
// it.
void WT_Stream::install_default_actions()
{
// An entry (WT_Color, color_action) turns into color_action = &no_op_action<WT_Color>. The
// template makes one function per kind with that kind's own parameter type, so the slot is
// assigned without a cast.
#define WT_INSTALL_NO_OP_ACTION(Kind, action) action = &no_op_action<Kind>;
    // This pass has to come first: after the others it would put the no-op back over the trailer's
    // action and the kept kinds. A kind found in neither WT_KEPT_KINDS nor the metadata lists
    // stays with the no-op, so a new kind that is to change the stream's state needs an entry
    // there as well.
    WT_OBJECT_ACTIONS(WT_INSTALL_NO_OP_ACTION)
#undef WT_INSTALL_NO_OP_ACTION
    end_of_kvx_action = &end_of_stream_action;
// Here the same entry turns into color_action = &WT_Color::default_action. A listed kind must
// therefore have a default_action that fits its slot, or this does not compile.
#define WT_INSTALL_KIND_ACTION(Kind, action) action = &Kind::default_action;
    // The stream's own slots below, from closing to writing, carry bytes and positions instead of
    // objects. The lists of kinds do not reach them, so each is assigned by hand.
    WT_KEPT_KINDS(WT_INSTALL_KIND_ACTION)
#define WT_INSTALL_METADATA_ACTION(Kind, Id, Field, Word, action, member) action = &Kind::default_action;
    WT_METADATA_TEXT_KINDS(WT_INSTALL_METADATA_ACTION)
    WT_METADATA_TIME_KINDS(WT_INSTALL_METADATA_ACTION)
#undef WT_INSTALL_METADATA_ACTION
#undef WT_INSTALL_KIND_ACTION

    stream_close_action = &default_close_action;
    stream_end_seek_action = &default_end_seek_action;
    stream_open_action = &default_open_action;
    stream_read_action = &default_read_action;
    stream_seek_action = &default_seek_action;
    stream_tell_action = &default_tell_action;
    // Reading and writing both get their default, whichever way the stream is going to be used;
    // nothing here asks for its mode.
    stream_write_action = &default_write_action;
}
