#ifndef KVX_TESTS_Y2D_DRAWABLEFACTORY_H
#define KVX_TESTS_Y2D_DRAWABLEFACTORY_H

// The objects of the drawable opcodes, and of the fill and the origin that
// groups act on, made the way the stream's factory makes them: the current
// fill decides polygon or polyline and filled or outline ellipse, the
// stream's version marker or macro draw. Groups read their nested opcodes
// through it too. Other opcodes go to the stream's own factory.
#include "AttributeIO.h"
#include "ByteStrings.h"

#include "y2d/attributes/Fill.h"
#include "y2d/drawables/Ellipse.h"
#include "y2d/drawables/Gouraud.h"
#include "y2d/drawables/Group4PNGImage.h"
#include "y2d/drawables/Image.h"
#include "y2d/drawables/Macro.h"
#include "y2d/drawables/Overpost.h"
#include "y2d/drawables/Polygon.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/drawables/Polymarker.h"
#include "y2d/drawables/TriangleStrip.h"
#include "y2d/values/Origin.h"

#include <cstring>
#include <memory>

WT_Object* y2dDrawableObject(const WT_Opcode& opcode, WT_Stream& stream, WT_Result& result);

template <typename Group>
class Y2DFactoryGroup : public Group {
protected:
    WT_Object* create_object(const WT_Opcode& opcode, WT_Stream& stream, WT_Result& result) override
    {
        return y2dDrawableObject(opcode, stream, result);
    }
};

inline WT_Object* y2dDrawableObject(const WT_Opcode& opcode, WT_Stream& stream, WT_Result& result)
{
    result = WT_Result::Success;
    bool fill = stream.rendition().fill().fill();
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        switch (opcode.byte()) {
        case 'F':
        case 'f':
            return new WT_Fill;
        case 'O':
            return new WT_Origin;
        case 0x10:
        case 'P':
        case 'p':
            if (fill)
                return new WT_Polygon;
            return new WT_Polyline;
        case 0x0C:
        case 'L':
        case 'l':
            return new WT_Polyline;
        case 0x14:
        case 'T':
        case 't':
            return new WT_Triangle_Strip;
        case 'M':
        case 'm':
        case 0x8D:
            if (stream.decimal_revision() > 600)
                return new WT_Macro_Draw;
            return new WT_Polymarker;
        case 0x12:
        case 'E':
        case 'R':
        case 'e':
        case 'r':
        case 0x92:
            if (fill)
                return new WT_Filled_Ellipse;
            return new WT_Outline_Ellipse;
        case 'g':
        case 0x07:
            return new WT_Gouraud_Triangle_Strip;
        case 'q':
        case 0x11:
            return new WT_Gouraud_Polyline;
        default:
            break;
        }
        break;
    case WT_Opcode::Extended_ASCII:
        if (opcode.token_is("(Ellipse") || opcode.token_is("(Circle")) {
            if (fill)
                return new WT_Filled_Ellipse;
            return new WT_Outline_Ellipse;
        }
        if (opcode.token_is("(Gouraud"))
            return new WT_Gouraud_Triangle_Strip;
        if (opcode.token_is("(GourLine"))
            return new WT_Gouraud_Polyline;
        if (opcode.token_is("(Image"))
            return new WT_Image;
        if (opcode.token_is("(Group4PNGImage"))
            return new WT_Group4_PNG_Image;
        if (opcode.token_is("(Macro"))
            return new Y2DFactoryGroup<WT_Macro>;
        if (opcode.token_is("(Overpost"))
            return new Y2DFactoryGroup<WT_Overpost>;
        break;
    case WT_Opcode::Extended_Binary: {
        uint16_t code = opcode.binary_code();
        if (code >= 2 && code <= 8)
            return new WT_Image(uint8_t(code));
        if (code == 9 || code == 12 || code == 13)
            return new WT_Group4_PNG_Image(uint8_t(code));
        break;
    }
    default:
        break;
    }
    return opcode.object_factory(stream.rendition(), result, stream);
}

// Reads the next opcode and its object as the stream's loop does, and
// processes it; the object is none when the read fails.
inline std::unique_ptr<WT_Object> y2dReadObject(Y2DReader& reader, WT_Result& result, bool process = true)
{
    result = y2dUntilDone([&] { return reader.opcode.get_opcode(reader.stream); });
    if (result != WT_Result::Success)
        return nullptr;
    std::unique_ptr<WT_Object> object(y2dDrawableObject(reader.opcode, reader.stream, result));
    if (!object)
        return nullptr;
    result = y2dUntilDone([&] { return object->materialize(reader.opcode, reader.stream); });
    if (result != WT_Result::Success)
        return nullptr;
    if (process)
        result = object->process(reader.stream);
    return object;
}

#endif
