/*
 * Reads global sections and builds their nested bookmarks on top of the common walk.
 * _openBookmarks holds the path from the top bookmark to the innermost open one: a start tag adds
 * an entry, an end tag cuts it off, and the end of the top bookmark hands the whole tree over.
 */
#include "kvx/package/reader/SectionDescriptorReaderGlobal.h"

#include "kvx/package/sections/Bookmark.h"
#include "kvx/package/resources/GraphicResource.h"

#include <cstring>

namespace KVXToolkit {

namespace {

// The two lists hold the same prefixes in a different order; none begins another, so the order
// does not change what is stripped.
const char* const kElementPrefixes[] = {"kvx:", "dEvaziz:", "rIrez:", "zArezi:", nullptr};
const char* const kRootPrefixes[] = {"kvx:", "dEvaziz:", "zArezi:", "rIrez:", nullptr};

const KVXSectionDescriptorKindReader::Layout kLayout = {
    "Global",
    kElementPrefixes,
    KVXGlobalSectionDescriptorReader::kProperties,
    KVXGlobalSectionDescriptorReader::kResources,
    KVXGlobalSectionDescriptorReader::kResource,
    KVXGlobalSectionDescriptorReader::kFontResource,
    KVXGlobalSectionDescriptorReader::kGraphicResource,
    KVXGlobalSectionDescriptorReader::kImageResource,
    0,
};

} // namespace

KVXGlobalSectionDescriptorReader::KVXGlobalSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask)
    : KVXFilteredSectionDescriptorReader(reader, providerMask)
{
}

KVXGlobalSectionDescriptorReader::~KVXGlobalSectionDescriptorReader()
{
    _dropOpenBookmarks();
}

const KVXSectionDescriptorKindReader::Layout& KVXGlobalSectionDescriptorReader::_layout() const
{
    return kLayout;
}

void KVXGlobalSectionDescriptorReader::_dropOpenBookmarks()
{
    // Deleting the first entry is enough, as the nested ones were given to their parents by
    // addChildBookmark().
    if (!_openBookmarks.empty())
        delete _openBookmarks.front();
    _openBookmarks.clear();
}

void KVXGlobalSectionDescriptorReader::startDocument()
{
    KVXSectionDescriptorKindReader::startDocument();
    _dropOpenBookmarks();
}

void KVXGlobalSectionDescriptorReader::parseRootAttributes(KVXXMLAttributes attributes)
{
    static const char* const kNames[] = {"name", "version", nullptr};
    static const uint32_t kBits[] = {kName, kVersion};
    _readRootAttributes(attributes, kRootPrefixes, kNames, kBits, [this](size_t which, const char* value) {
        if (which == 0)
            _provideName(value);
        else
            _provideVersion(KVXCore::KVXString::ParseDouble(value));
    });
}

uint32_t KVXGlobalSectionDescriptorReader::_startTopElement(const char* name, KVXXMLAttributes attributes)
{
    if (std::strcmp(name, "Bookmark") != 0 || !(_providerMask & kBookmark))
        return 0;
    _dropOpenBookmarks();
    KVXBookmark* root = _builder->buildBookmark(attributes);
    // Without a top bookmark the path stays empty, so bookmarks nested in this element are skipped
    // too.
    if (!root)
        return 0;
    _openBookmarks.push_back(root);
    return kBookmark;
}

void KVXGlobalSectionDescriptorReader::_startDeepElement(const char* name, KVXXMLAttributes attributes)
{
    if (!(_providerMask & kBookmark) || std::strcmp(name, "Bookmark") != 0)
        return;
    // The parent is the open bookmark one level up; without one the element
    // is not built at all.
    size_t parentIndex = size_t(_depth - 2);
    if (_openBookmarks.size() <= parentIndex)
        return;
    KVXBookmark* parent = _openBookmarks[parentIndex];
    KVXBookmark* child = _builder->buildBookmark(attributes);
    parent->addChildBookmark(child);
    // The child must land at index _depth - 1. At depth 3 the parent is at index 1, so the path is
    // cut to two entries and the child becomes index 2.
    _openBookmarks.resize(parentIndex + 1);
    // When the builder gives null, nothing is pushed, and bookmarks nested in that element find no
    // parent and are not built.
    if (child)
        _openBookmarks.push_back(child);
}

// With the path root, a, b, the end of b at depth 3 leaves two entries. When some other element at
// depth 3 ends, the path has at most two entries and stays as it is.
void KVXGlobalSectionDescriptorReader::_endElementAt(int depth)
{
    if (depth == 1) {
        // Other elements at depth 1, such as "Properties", end with an empty path.
        if (_openBookmarks.empty())
            return;
        KVXBookmark* root = _openBookmarks.front();
        _openBookmarks.clear();
        delete _provideBookmark(root);
    } else if (_openBookmarks.size() > size_t(depth - 1)) {
        // Only elements still open are parents for what follows.
        _openBookmarks.resize(size_t(depth - 1));
    }
}

KVXResource* KVXGlobalSectionDescriptorReader::_provideBuiltResource(ResourceKind kind, KVXResource* resource)
{
    // The common helper would pass a graphic resource on as a plain one, so it must be caught
    // first.
    if (kind == kBuiltGraphic)
        return _provideGraphicResource(static_cast<KVXGraphicResource*>(resource));
    return _provideCommonResource(kind, resource);
}

} // namespace KVXToolkit
