#ifndef KVX_TESTS_PRESENTATION3D_Y3DTESTSUPPORT_H
#define KVX_TESTS_PRESENTATION3D_Y3DTESTSUPPORT_H

#include "tests/presentation3d/Y3DStreamHarness.h"

#include "kvx/publisher/model/TKColor.h"
#include "kvx/publisher/model/TKCuttingPlane.h"
#include "kvx/publisher/model/TKMatrix.h"
#include "kvx/publisher/model/TKVisibility.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

// "22 B4 12" for readable byte comparisons.
inline std::string hexOf(const std::string& bytes)
{
    std::string out;
    char two[4];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, out.empty() ? "%02X" : " %02X", b);
        out += two;
    }
    return out;
}

inline std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

// A fresh handler for the opcode, of the given kinds (the plain handlers
// unless told otherwise); null for an opcode this system has none of.
template <typename Colour = TK_Color, typename Cut = TK_Cutting_Plane, typename Matrix = TK_Matrix,
          typename Visibility = TK_Visibility>
std::unique_ptr<BBaseOpcodeHandler> y3dHandlerFor(unsigned char opcode)
{
    switch (opcode) {
    case 0x22:
        return std::make_unique<Colour>();
    case 0x2F:
        return std::make_unique<Cut>();
    case 0x24:
    case 0x25:
        return std::make_unique<Matrix>(opcode);
    case 0x56:
        return std::make_unique<Visibility>();
    default:
        return nullptr;
    }
}

// A copy at stage 0 of a handler of any of the four kinds; null for another.
inline std::unique_ptr<BBaseOpcodeHandler> y3dCopyOf(const BBaseOpcodeHandler& handler)
{
    if (auto c = dynamic_cast<const TK_Color*>(&handler))
        return std::make_unique<TK_Color>(*c);
    if (auto p = dynamic_cast<const TK_Cutting_Plane*>(&handler))
        return std::make_unique<TK_Cutting_Plane>(*p);
    if (auto m = dynamic_cast<const TK_Matrix*>(&handler))
        return std::make_unique<TK_Matrix>(*m);
    if (auto v = dynamic_cast<const TK_Visibility*>(&handler))
        return std::make_unique<TK_Visibility>(*v);
    return nullptr;
}

// What the handler writes, whatever its kind.
inline std::string y3dBytesOf(const BBaseOpcodeHandler& handler, int version = 1550)
{
    std::unique_ptr<BBaseOpcodeHandler> copy = y3dCopyOf(handler);
    return copy ? y3dWriteAlone(*copy, version) : std::string("<unknown>");
}

#endif
