/*
 * Turns an opcode byte into fixed-width text for log lines. A table of 256 rows is built on first
 * use: each row first gets a placeholder, then the known names overwrite theirs, so that order
 * must hold. Y3DOpcodeName hands out a row, and Y3DOpcodeText puts the hex code, and the character
 * if printable, in front of it.
 */
#include "kvx/publisher/model/OpcodeNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The longest name below has 19 characters, so none is cut; one longer than this width would be.
const int kNameWidth = 20;

struct NamedOpcode {
    unsigned char opcode;
    const char* name;
};

// Order is free, since each entry addresses its own row; of two entries for one opcode the later
// would win.
const NamedOpcode kNames[] = {
    {0x00, "Termination"}, {0x01, "Pause"}, {0x07, "Callback"}, {0x08, "Color_By_Index"},
    {0x09, "Color_By_Index_16"}, {0x0A, "Color_By_FIndex"}, {0x0B, "Color_By_Value"}, {0x0C, "Color_Map"},
    {0x0D, "Edge_Pattern"}, {0x0E, "Edge_Weight"}, {0x0F, "[Rsrv:Complex_Clip]"}, {0x10, "PolyPolyline"},
    {0x12, "External_Reference"}, {0x14, "Thumbnail"}, {0x15, "URL"}, {0x16, "Unicode_Options"},
    {0x18, "XML"}, {0x19, "LOD"}, {0x1A, "Sphere"}, {0x20, "Text_Spacing"},
    {0x21, "Selectability"}, {0x22, "Color"}, {0x23, "Window_Frame"}, {0x24, "Texture_Matrix"},
    {0x25, "Modelling_Matrix"}, {0x26, "Repeat_Object"}, {0x28, "Open_Segment"}, {0x29, "Close_Segment"},
    {0x2A, "Text_Alignment"}, {0x2B, "Marker_Size"}, {0x2C, "<Streaming_Mode>"}, {0x2D, "Line_Pattern"},
    {0x2E, "Local_Light"}, {0x2F, "Cutting_Plane"}, {0x3A, "Geometry_Attibutes"}, {0x3B, "Comment"},
    {0x3C, "Include_Segment"}, {0x3D, "Line_Weight"}, {0x3E, "Camera"}, {0x3F, "Conditional"},
    {0x40, "Marker_Symbol"}, {0x41, "NURBS_Surface"}, {0x42, "Bounding_Info"}, {0x43, "Circle"},
    {0x44, "Dictionary"}, {0x45, "Ellipse"}, {0x46, "Text_Font"}, {0x47, "Polygon"},
    {0x48, "Heuristics"}, {0x49, "File_Info"}, {0x4A, "Line Style"}, {0x4B, "Renumber_Key_Global"},
    {0x4C, "Polyline"}, {0x4D, "Mesh"}, {0x4E, "NURBS_Curve"}, {0x4F, "Clip_Region"},
    {0x50, "Face_Pattern"}, {0x51, "PolyCylinder"}, {0x52, "Rendering_Options"}, {0x53, "Shell"},
    {0x54, "Text"}, {0x55, "User_Options"}, {0x56, "Visibility"}, {0x57, "Window"},
    {0x58, "Marker"}, {0x59, "Cylinder"}, {0x5A, "Start_Compression"}, {0x5B, "Start_User_Data"},
    {0x5C, "Circular_Chord"}, {0x5D, "Stop_User_Data"}, {0x5E, "Spot_Light"}, {0x5F, "Dictionary_Locater"},
    {0x61, "Area_Light"}, {0x62, "Bounding"}, {0x63, "Circular_Arc"}, {0x64, "Distant_Light"},
    {0x65, "Elliprical_Arc"}, {0x66, "Font"}, {0x67, "Grid"}, {0x68, "Handedness"},
    {0x69, "Image"}, {0x6A, "Glyph Definition"}, {0x6B, "Renumber_Key_Local"}, {0x6C, "Line"},
    {0x6E, "User_Index"}, {0x6F, "Clip_Rectangle"}, {0x70, "Window_Pattern"}, {0x71, "Tag"},
    {0x73, "Reopen_Segment"}, {0x74, "Texture"}, {0x76, "User_Value"}, {0x77, "Circular_Wedge"},
    {0x78, "Text_With_Encoding"}, {0x7A, "Stop_Compression"}, {0x7B, "Style_Segment"}, {0x7C, "Text_Path"},
    {0x7D, "View"}, {0x7E, "Color_RGB"}, {0x7F, "Delete_Object"}, {0xE0, "Y3D_Image"},
    {0xFE, "[Pseudo-Handler]"}, {0xFF, "<Extended>"},
};

bool printable(unsigned char c)
{
    // Plain ASCII from space to tilde, tested by value so that the locale has no say, as it would
    // with isprint.
    return c >= 0x20 && c <= 0x7E;
}

struct OpcodeTable {
    char names[256][kNameWidth + 1];

    OpcodeTable()
    {
        // Opcode 0x31 shows as "-- 1 --", 0x02 as "-- 0x02 --" and 0xA5 as "-< 0xA5 >-".
        for (int code = 0; code < 256; ++code) {
            const unsigned char c = static_cast<unsigned char>(code);
            // The placeholders of unnamed opcodes; 0x11's has always read this way.
            if (c == 0x11)
                place(c, "%s", "-- 0x011 --");
            else if (printable(c))
                place(c, "-- %c --", c);
            else if ((c >= 0xA0 && c <= 0xDF) || (c >= 0xE1 && c <= 0xEF))
                place(c, "-< 0x%02X >-", c);
            else
                place(c, "-- 0x%02X --", c);
        }
        for (const NamedOpcode& named : kNames)
            place(named.opcode, "%s", named.name);
    }

    template <typename... Values>
    void place(unsigned char c, const char* format, Values... values)
    {
        char text[kNameWidth + 1];
        // snprintf returns the length the full text would have, which may exceed the buffer, hence
        // the limit on the copy below. Filling with blanks first and copying without the
        // terminator pads the row: "XML" is followed by 17 blanks.
        int length = std::snprintf(text, sizeof text, format, values...);
        if (length < 0)
            length = 0;
        std::memset(names[c], ' ', kNameWidth);
        std::memcpy(names[c], text, std::min(size_t(length), size_t(kNameWidth)));
        names[c][kNameWidth] = '\0';
    }
};

const OpcodeTable& table()
{
    // Built once, on the first call, so the names are ready even for callers in static
    // initialisers.
    static const OpcodeTable instance;
    return instance;
}

} // namespace

const char* Y3DOpcodeName(unsigned char opcode)
{
    return table().names[opcode];
}

void Y3DOpcodeText(unsigned char opcode, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    // Both forms put 12 characters before the name, so log lines align. The text takes 33 bytes
    // with its terminator; a smaller buffer gets it cut but still terminated.
    if (printable(opcode))
        std::snprintf(buffer, size, "0x%02X (%c)    %s", opcode, opcode, Y3DOpcodeName(opcode));
    else
        std::snprintf(buffer, size, "0x%02X        %s", opcode, Y3DOpcodeName(opcode));
}
