#include "kvxapp/Document.h"

#include "kvxapp/GlobalSection.h"
#include "kvxapp/Section.h"
#include "kvxcore/Exception.h"
#include "kvx/package/GlobalSection.h"
#include "kvx/package/Interface.h"
#include "kvx/package/Manifest.h"
#include "kvx/package/Section.h"
#include "kvx/package/writer/PackageWriter.h"
#include "kvx/package/writer/extensions/6.01/PackageVersionExtension.h"

#include <algorithm>
#include <memory>

namespace KVXApplicationFramework {

using KVXCore::KVXString;

KVXAppDocument::KVXAppDocument() : _manifest(nullptr) {}

KVXAppDocument::~KVXAppDocument()
{
    // Sections it owns end with it; the others forget it, so nothing tells a
    // deleted document about their deletion later.
    std::list<KVXAppSection*> sections;
    sections.swap(_documentOrder);
    _sectionIndex.clear();
    _sectionsByType.clear();
    for (KVXAppSection* section : sections) {
        if (section->owner() == this)
            delete section;
        else
            _letGo(section);
    }
}

bool KVXAppDocument::holdsSection(const KVXAppSection* section) const
{
    return _sectionIndex.count(const_cast<KVXAppSection*>(section)) != 0;
}

void KVXAppDocument::addSection(KVXAppSection* section, bool own, KVXAppSection* reference, bool after)
{
    if (!section)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Section must be provided",
                  "KVXApplicationFramework::KVXAppDocument::addSection");
    // A section is in a document once: a second add would leave two places for it.
    if (holdsSection(section))
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Section already belongs to this document",
                  "KVXApplicationFramework::KVXAppDocument::addSection");
    auto position = after ? _documentOrder.end() : _documentOrder.begin();
    if (reference) {
        if (!holdsSection(reference))
            KVX_THROW(KVXCore::KVXDoesNotExistException, u"Reference section does not belong to this document",
                      "KVXApplicationFramework::KVXAppDocument::addSection");
        position = std::find(_documentOrder.begin(), _documentOrder.end(), reference);
        if (after)
            ++position;
    }
    _documentOrder.insert(position, section);
    _sectionIndex.insert(section);
    _sectionsByType.emplace(section->sectionType(), section);
    for (const auto& global : _globalSections) {
        if (global.second && global.second->sectionType() == section->sectionType()) {
            section->setGlobalSection(global.second);
            break;
        }
    }
    if (own)
        section->own(this);
    else
        section->observe(this);
}

void KVXAppDocument::_forget(KVXAppSection* section)
{
    _sectionIndex.erase(section);
    _documentOrder.remove(section);
    auto range = _sectionsByType.equal_range(section->sectionType());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == section) {
            _sectionsByType.erase(it);
            break;
        }
    }
}

KVXAppSection* KVXAppDocument::removeSection(KVXAppSection* section, bool deleteSection)
{
    if (!section || !holdsSection(section))
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"Section not in document",
                  "KVXApplicationFramework::KVXAppDocument::removeSection");
    _forget(section);
    if (section->owner() == this) {
        if (deleteSection) {
            delete section;
            return nullptr;
        }
        return section;
    }
    section->unobserve(this);
    return section;
}

void KVXAppDocument::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    // A section deleted elsewhere leaves the document.
    for (KVXAppSection* section : _documentOrder) {
        if (static_cast<KVXCore::KVXOwnable*>(section) == ownable) {
            _forget(section);
            return;
        }
    }
}

std::vector<KVXAppSection*> KVXAppDocument::sections() const
{
    return std::vector<KVXAppSection*>(_documentOrder.begin(), _documentOrder.end());
}

std::vector<KVXAppSection*> KVXAppDocument::sectionsOfType(const KVXString& type) const
{
    std::vector<KVXAppSection*> out;
    auto range = _sectionsByType.equal_range(type);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    return out;
}

void KVXAppDocument::setGlobalSection(KVXAppGlobalSection* globalSection)
{
    if (globalSection)
        _globalSections[globalSection->sectionType()] = globalSection;
}

std::vector<KVXAppGlobalSection*> KVXAppDocument::globalSections() const
{
    std::vector<KVXAppGlobalSection*> out;
    for (const auto& entry : _globalSections)
        out.push_back(entry.second);
    return out;
}

void KVXAppDocument::save(const KVXCore::KVXFile& file, const KVXString& password, const KVXString& sourceProductVendor,
                          const KVXString& sourceProductName, const KVXString& sourceProductVersion,
                          const KVXString& kvxProductVendor, const KVXString& kvxProductVersion,
                          int32_t contentMergeMode, int32_t deflateLevel)
{
    if (_sectionIndex.empty())
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"The document is empty (no sections)",
                  "KVXApplicationFramework::KVXAppDocument::save");
    KVXToolkit::KVXPackageVersionExtension* extension = nullptr;
    if (_sectionIndex.size() == 1 && (*_sectionIndex.begin())->sectionType() == kModelSectionType)
        extension = new KVXToolkit::KVXPackageVersionTypeInfoExtension(KVXString(KVXToolkit::KVXInterface::zAreziID));
    KVXToolkit::KVXPackageWriter writer(file, password, extension);
    if (!_manifest)
        KVX_THROW(KVXCore::KVXNullPointerException, u"The document manifest is NULL",
                  "KVXApplicationFramework::KVXAppDocument::save");
    writer.setContentManager(_manifest->contentManager(), false);
    writer.setContentMergeMode(contentMergeMode);
    for (const auto& entry : _globalSections) {
        if (entry.second && entry.second->toolkitSection())
            writer.addGlobalSection(entry.second->toolkitSection());
    }
    double plotOrder = 1.0;
    for (KVXAppSection* section : _documentOrder) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        toolkit->setPlotOrder(plotOrder);
        plotOrder += 1.0;
        writer.addSection(toolkit);
    }
    writer.write(sourceProductVendor, sourceProductName, sourceProductVersion, kvxProductVendor, kvxProductVersion,
                 deflateLevel);
}

} // namespace KVXApplicationFramework
