/*
 * Looks up file extensions by MIME type and compares them with a table of expected texts, then
 * with inputs that must give null, then by the address of the returned text. Each row is asked
 * twice, once as it stands and once with -s appended, so the table fixes both the plain and the
 * suffixed answer. The tests share no state and may run in any order.
 */
#include "TestSupport.h"

#include "kvxcore/files/MIME.h"

#include <string>

using namespace KVXCore;

TEST(MIMETest, ExtensionsOfEveryRow)
{
    struct Row {
        const KVXWChar* mimeType;
        const char16_t* extension;
        const char16_t* variant; // of the type with -s, null when it has none
    } rows[] = {
        {u"model/vnd.kvx", u"kvx", nullptr},
        {u"application/x-kvx", u"kvx", nullptr},
        {u"drawing/x-kvx", u"kvx", nullptr},
        {u"application/x-y2d", u"y2d", u"y2d_s"},
        {u"application/x-y3d", u"y3d", u"y3d_s"},
        {u"application/x-jsq", u"jsq", u"jsq_s"},
        {u"application/x-rtq-state", u"kzo", u"kzo_s"},
        {u"image/bmp", u"bmp", u"bmp_s"},
        {u"image/cals", u"cals", u"cals_s"},
        {u"image/flic", u"flc", u"flc_s"},
        {u"image/gif", u"gif", u"gif_s"},
        {u"image/ig4", u"ig4", u"ig4_s"},
        {u"image/jpeg", u"jpg", u"jpg_s"},
        {u"image/pcx", u"pcx", u"pcx_s"},
        {u"image/pict", u"pct", u"pct_s"},
        {u"image/png", u"png", u"png_s"},
        {u"image/rlc", u"rlc", u"rlc_s"},
        {u"image/targa", u"tga", u"tga_s"},
        {u"image/tiff", u"tif", u"tif_s"},
        {u"text/plain", u"txt", u"txt_s"},
        {u"text/xml", u"xml", u"xml_s"},
        {u"application/x-font", u"ef_", u"ef_s"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(wide(KVXMIME::GetExtension(row.mimeType)), std::u16string(row.extension)) << narrow(row.mimeType);
        std::u16string variant = std::u16string(row.mimeType) + u"-s";
        const KVXWChar* extension = KVXMIME::GetExtension(variant.c_str());
        // The three rows that give kvx have no suffixed form: model/vnd.kvx-s must be null, while
        // image/png-s must be png_s.
        if (row.variant)
            EXPECT_EQ(wide(extension), std::u16string(row.variant)) << narrow(variant);
        else
            EXPECT_EQ(extension, nullptr) << narrow(variant);
    }
}

TEST(MIMETest, UnknownTypesHaveNoExtension)
{
    // Near misses of real rows: other case, a trailing space, one letter short, the suffix twice.
    // Only an exact match counts, and null is an accepted input.
    const KVXWChar* unknown[] = {u"IMAGE/PNG", u"image/PNG", u"image/jpg", u"", nullptr, u"image/png ",
                                 u"image/pn", u"image/png-s-s", u"kvx", u"model/vnd.kvx-s"};
    for (const KVXWChar* mimeType : unknown)
        EXPECT_EQ(KVXMIME::GetExtension(mimeType), nullptr) << narrow(wide(mimeType));
}

TEST(MIMETest, ExtensionsAreStaticTexts)
{
    const KVXWChar* first = KVXMIME::GetExtension(u"image/png");
    std::u16string key = u"image/png"; // a different buffer, the same text
    // Compares addresses, so the result cannot point into the caller's buffer.
    EXPECT_EQ(KVXMIME::GetExtension(key.c_str()), first);
}
