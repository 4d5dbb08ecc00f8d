/*
 * Looks up the file extension for a MIME type in a skip list built once from a constant array of
 * rows. The first GetExtension call runs _Build through a once flag, which fills the shared
 * holders; later calls read the table without a lock. The values are pointers to string literals,
 * so a result stays valid for the life of the program.
 */
#include "kvxcore/files/MIME.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/containers/SkipList.h"

#include <mutex>
#include <new>

namespace KVXCore {

namespace {

typedef KVXWCharKeySkipList<const KVXWChar*> MIMETable;

struct MIMERow {
    const KVXWChar* mimeType;
    const KVXWChar* extension;
};

// Types may share an extension, as the three kvx rows do, so the mapping works in one direction
// only.
const MIMERow kRows[] = {
    {u"model/vnd.kvx", u"kvx"},
    {u"application/x-kvx", u"kvx"},
    {u"drawing/x-kvx", u"kvx"},
    {u"application/x-y2d", u"y2d"},
    {u"application/x-y3d", u"y3d"},
    {u"application/x-jsq", u"jsq"},
    {u"application/x-rtq-state", u"kzo"},
    {u"image/bmp", u"bmp"},
    {u"image/cals", u"cals"},
    {u"image/flic", u"flc"},
    {u"image/gif", u"gif"},
    {u"image/ig4", u"ig4"},
    {u"image/jpeg", u"jpg"},
    {u"image/pcx", u"pcx"},
    {u"image/pict", u"pct"},
    {u"image/png", u"png"},
    {u"image/rlc", u"rlc"},
    {u"image/targa", u"tga"},
    {u"image/tiff", u"tif"},
    {u"text/plain", u"txt"},
    {u"text/xml", u"xml"},
    {u"application/x-font", u"ef_"},
    {u"application/x-y2d-s", u"y2d_s"},
    {u"application/x-y3d-s", u"y3d_s"},
    {u"application/x-jsq-s", u"jsq_s"},
    {u"application/x-rtq-state-s", u"kzo_s"},
    {u"image/bmp-s", u"bmp_s"},
    {u"image/cals-s", u"cals_s"},
    {u"image/flic-s", u"flc_s"},
    {u"image/gif-s", u"gif_s"},
    {u"image/ig4-s", u"ig4_s"},
    {u"image/jpeg-s", u"jpg_s"},
    {u"image/pcx-s", u"pcx_s"},
    {u"image/pict-s", u"pct_s"},
    {u"image/png-s", u"png_s"},
    {u"image/rlc-s", u"rlc_s"},
    {u"image/targa-s", u"tga_s"},
    {u"image/tiff-s", u"tif_s"},
    {u"text/plain-s", u"txt_s"},
    {u"text/xml-s", u"xml_s"},
    {u"application/x-font-s", u"ef_s"},
};

// The holders delete the table when the process ends. Made on first use,
// so a lookup from another file's static initialiser finds them ready.
struct MIMEHolders {
    KVXPointer<KVXMIME> marker;
    KVXPointer<MIMETable> table;
    std::once_flag built;
};

MIMEHolders& holders()
{
    static MIMEHolders instance;
    return instance;
}

} // namespace

void KVXMIME::_Build()
{
    // Both objects are made, and the table filled, in local pointers first; a failure on the way
    // raises before the shared holders have changed.
    KVXPointer<KVXMIME> marker(new (std::nothrow) KVXMIME());
    if (!marker)
        KVX_THROW(KVXMemoryException, u"Failed to allocate object", "KVXCore::KVXMIME::_Build");
    KVXPointer<MIMETable> table(new (std::nothrow) MIMETable());
    if (!table)
        KVX_THROW(KVXMemoryException, u"Failed to allocate object", "KVXCore::KVXMIME::_Build");
    for (const MIMERow& row : kRows)
        table->insert(row.mimeType, row.extension, true);
    holders().table.reset(table.release());
    holders().marker.reset(marker.release());
}

const KVXWChar* KVXMIME::GetExtension(const KVXWChar* mimeType)
{
    // A failed build leaves the flag unset, so the next call tries again.
    MIMEHolders& held = holders();
    // Concurrent first callers wait here until the table is complete and visible to them, which is
    // what lets the lookup below go without a lock.
    std::call_once(held.built, &KVXMIME::_Build);
    if (!mimeType || !*mimeType)
        return nullptr;
    const MIMETable& table = *held.table;
    // The result is the address of the stored value, or null for an unknown type: image/jpeg leads
    // to jpg, image/unknown to null.
    const KVXWChar* const* extension = table.find(mimeType);
    return extension ? *extension : nullptr;
}

} // namespace KVXCore
