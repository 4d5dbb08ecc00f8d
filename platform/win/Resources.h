#ifndef PLATFORM_WIN_RESOURCES_H
#define PLATFORM_WIN_RESOURCES_H

#include <cstdint>

// The resources a library carries: string tables and dialog descriptions by
// numeric id. A library exports them through one C function named by
// PLATFORM_RESOURCE_TABLE_SYMBOL that returns its table.
namespace Platform {

inline constexpr uint32_t kResourceTableMagic = 0x52534551u;
inline constexpr uint32_t kResourceTableVersion = 1;

struct ResourceString {
    uint32_t id;
    const char16_t* text;
};

enum ResourceControlKind : uint32_t {
    kControlStatic = 1,
    kControlButton = 2,
    kControlDefaultButton = 3,
    kControlCheckBox = 4,
    kControlEdit = 5
};

// Positions and sizes are in pixels, relative to the dialog's client area.
struct ResourceControl {
    uint32_t id;
    uint32_t kind;
    uint32_t style;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    const char16_t* text;
};

struct ResourceDialog {
    uint32_t id;
    uint32_t style;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    const char16_t* caption;
    const ResourceControl* controls;
    uint32_t controlCount;
};

struct ResourceTable {
    uint32_t magic;
    uint32_t version;
    const ResourceString* strings;
    uint32_t stringCount;
    const ResourceDialog* dialogs;
    uint32_t dialogCount;
};

typedef const ResourceTable* (*ResourceTableFunction)();

} // namespace Platform

#define PLATFORM_RESOURCE_TABLE_SYMBOL "PlatformResourceTable"

#endif
