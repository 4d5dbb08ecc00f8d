/*
 * Keeps the object kinds and their actions in one macro that applies a caller's two-parameter
 * macro X to each pair, so that whatever is generated from the list stays in step with it. The
 * header expands the list once itself, to declare the classes. Position carries meaning: numbered
 * from 0, WT_Alignment is 0, WT_Directory 19, WT_Object 20 and WT_Stream_Header 21, so dropping
 * the WT_Object row would move the header and all later rows down by one. Sorting by class name
 * would also move rows, as WT_Group4_PNG_Image stands between WT_Plot_Optimized and WT_Polygon.
 */
#ifndef Y2D_OBJECTACTIONS_H
#define Y2D_OBJECTACTIONS_H

// The stream's object actions, one per object kind, in alphabetical order of
// the kind (the order of the stream's action table). Each entry names the
// kind's class and the action member; an object's process calls the action
// of its kind with itself. The slot after the directory is called by no kind.
#define WT_OBJECT_ACTIONS(X)                                                  \
    X(WT_Alignment, alignment_action)                                         \
    X(WT_Attribute_URL, attribute_url_action)                                 \
    X(WT_Author, author_action)                                               \
    X(WT_Background, background_action)                                       \
    X(WT_Block_Meaning, block_meaning_action)                                 \
    X(WT_Block_Ref, block_ref_action)                                         \
    X(WT_Code_Page, code_page_action)                                         \
    X(WT_Color, color_action)                                                 \
    X(WT_Color_Map, color_map_action)                                         \
    X(WT_Comments, comments_action)                                           \
    X(WT_Compression_Marker, compressed_data_moniker_action)                  \
    X(WT_Contour, contour_set_action)                                         \
    X(WT_Contrast_Color, contrast_color_action)                               \
    X(WT_Copyright, copyright_action)                                         \
    X(WT_Created, created_action)                                             \
    X(WT_Creator, creator_action)                                             \
    X(WT_Dash_Pattern, dash_pattern_action)                                   \
    X(WT_Delineate, delineate_action)                                         \
    X(WT_Description, description_action)                                     \
    X(WT_Directory, directory_action)                                         \
    X(WT_Object, unused_action)                                               \
    X(WT_Stream_Header, header_action)                                        \
    X(WT_Embed, embed_action)                                                 \
    X(WT_Embedded_Font, embedded_font_action)                                 \
    X(WT_Encryption, encryption_action)                                       \
    X(WT_End_Of_KVX, end_of_kvx_action)                                       \
    X(WT_FileTime, filetime_action)                                           \
    X(WT_Fill, fill_action)                                                   \
    X(WT_Fill_Pattern, fill_pattern_action)                                   \
    X(WT_Filled_Ellipse, filled_ellipse_action)                               \
    X(WT_Font, font_action)                                                   \
    X(WT_Font_Extension, font_extension_action)                               \
    X(WT_Gouraud_Polyline, gouraud_polyline_action)                           \
    X(WT_Gouraud_Triangle_Strip, gouraud_polytriangle_action)                 \
    X(WT_Group_Begin, group_begin_action)                                     \
    X(WT_Group_End, group_end_action)                                         \
    X(WT_Guid, guid_action)                                                   \
    X(WT_Guid_List, guid_list_action)                                         \
    X(WT_Image, image_action)                                                 \
    X(WT_Inked_Area, inked_area_action)                                       \
    X(WT_Keywords, keywords_action)                                           \
    X(WT_Layer, layer_action)                                                 \
    X(WT_Line_Pattern, line_pattern_action)                                   \
    X(WT_Line_Style, line_style_action)                                       \
    X(WT_Line_Weight, line_weight_action)                                     \
    X(WT_Macro, macro_action)                                                 \
    X(WT_Macro_Draw, macro_draw_action)                                       \
    X(WT_Macro_Scale, macro_scale_action)                                     \
    X(WT_Macro_Index, macro_index_action)                                     \
    X(WT_Marker_Size, marker_size_action)                                     \
    X(WT_Marker_Glyph, marker_glyph_action)                                   \
    X(WT_Lines_Overwrite, lines_overwrite_action)                             \
    X(WT_Modified, modified_action)                                           \
    X(WT_Named_View, named_view_action)                                       \
    X(WT_Named_View_List, named_view_list_action)                             \
    X(WT_Node, node_action)                                                   \
    X(WT_Orientation, orientation_action)                                     \
    X(WT_Origin, origin_action)                                               \
    X(WT_Outline_Ellipse, outline_ellipse_action)                             \
    X(WT_Overpost, overpost_action)                                           \
    X(WT_Password, password_action)                                           \
    X(WT_Pen_Pattern, pen_pattern_action)                                     \
    X(WT_PenPat_Options, penpat_options_action)                               \
    X(WT_Plot_Info, plot_info_action)                                         \
    X(WT_Plot_Optimized, plot_optimized_action)                               \
    X(WT_Group4_PNG_Image, group4_png_image_action)                           \
    X(WT_Polygon, polygon_action)                                             \
    X(WT_Polyline, polyline_action)                                           \
    X(WT_Polymarker, polymarker_action)                                       \
    X(WT_Triangle_Strip, polytriangle_action)                                 \
    X(WT_Projection, projection_action)                                       \
    X(WT_Sign_Data, sign_data_action)                                         \
    X(WT_Source_Created, source_created_action)                               \
    X(WT_Source_Filename, source_filename_action)                             \
    X(WT_Source_Modified, source_modified_action)                             \
    X(WT_Subject, subject_action)                                             \
    X(WT_Text, text_action)                                                   \
    X(WT_Text_Background, text_background_action)                             \
    X(WT_Text_HAlign, text_halign_action)                                     \
    X(WT_Text_VAlign, text_valign_action)                                     \
    X(WT_Title, title_action)                                                 \
    X(WT_Trusted_Font_List, trusted_font_list_action)                         \
    X(WT_Units, units_action)                                                 \
    X(WT_Unrecognised_Opcode, unknown_action)                                 \
    X(WT_URL, url_action)                                                     \
    X(WT_User_Data, user_data_action)                                         \
    X(WT_User_Fill_Pattern, user_fill_pattern_action)                         \
    X(WT_User_Hatch_Pattern, user_hatch_pattern_action)                       \
    X(WT_View, view_action)                                                   \
    X(WT_Viewport, viewport_action)                                           \
    X(WT_Visibility, visibility_action)

// The list hands X two arguments, so this macro must take both although it uses only the class:
// X(WT_Color, color_action) becomes "class WT_Color;" and color_action is dropped. The semicolon
// belongs to the macro because the list puts no separator between its rows; another expansion has
// to bring its own semicolon or comma in the same way. A misspelled class name in a row raises no
// error here, since it merely declares one more class; the mistake shows only where the complete
// type is needed.
#define WT_DECLARE_OBJECT_KIND(Kind, action) class Kind;
// After this expansion the kinds are incomplete types, enough for pointers, references and
// function declarations, so a header can name them without including theirs. Code that creates a
// kind, calls its members or derives from it still needs that kind's own header. Repeating a
// declaration is harmless, so WT_Object may already be defined by Object.h or be defined later.
// Each name must belong to a real class: a typedef or using alias of the same name would clash
// with the declaration. Include this header outside any namespace, or the names declared would be
// different classes from the global ones.
WT_OBJECT_ACTIONS(WT_DECLARE_OBJECT_KIND)
#undef WT_DECLARE_OBJECT_KIND

#endif
