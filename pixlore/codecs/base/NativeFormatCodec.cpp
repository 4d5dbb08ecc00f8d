/*
 * Holds the shared answers of native codecs and the helpers their frames use to search and copy
 * property sets. The helpers walk a set through its own cursor, so a walk in progress on the same
 * set is disturbed. Ownership differs between them: the correlation helpers borrow their lists,
 * while the searches by id or name take the set over and delete it. Clones handed back belong to
 * the caller.
 */
#include "pixlore/codecs/base/NativeFormatCodec.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

namespace Pixlore {

NativeFormatCodec::NativeFormatCodec(const char* versionText, const FormatCodecTexts& texts)
    : FormatCodecBase(versionText, texts)
{
}

bool NativeFormatCodec::supportsFeature(int32_t feature) const
{
    return feature == 0;
}

bool NativeFormatCodec::openToIdentify(const FileSpecifier& file, CodecInputFile& input)
{
    if (file.type() != FileSpecifier::kFileSystemPath || file.path().byteLength() <= 1)
        return false;
    return input.open(file);
}

int32_t ReadOnlyNativeFormatCodec::getAccessFlags() const
{
    return kReads;
}

bool ReadOnlyNativeFormatCodec::canCreateFile(const FileSpecifier&) const
{
    // Replaces the inherited probe, so asking a read-only codec leaves the file system untouched.
    return false;
}

bool ReadOnlyNativeFormatCodec::canWrite(const DataModel&, Size) const
{
    return false;
}

WriteImageFileInterface* ReadOnlyNativeFormatCodec::createWriteFile()
{
    return nullptr;
}

namespace {

// Calls the visitor for each valid correlation in list order until it answers false. Members of
// another type fail the cast and are passed over, as are correlations that are not valid.
template <class Visit>
void visitUsableCorrelations(FormatCodecPropertySetIterator* correlations, Visit visit)
{
    if (!correlations)
        return;
    for (correlations->start(); !correlations->isDone(); correlations->next()) {
        const FormatCodecCorrelation* correlation =
            dynamic_cast<const FormatCodecCorrelation*>(correlations->getCurrent());
        if (correlation && correlation->isValid() && !visit(*correlation))
            return;
    }
}

} // namespace

void addUsableCorrelations(FormatCodecPropertySetIterator* correlations, FormatCodecPropertySetIterator& into)
{
    visitUsableCorrelations(correlations, [&](const FormatCodecCorrelation& correlation) {
        into.addProperty(&correlation);
        return true;
    });
}

FormatCodecPropertyInterface* cloneFirstUsableCorrelation(FormatCodecPropertySetIterator* correlations)
{
    FormatCodecPropertyInterface* found = nullptr;
    visitUsableCorrelations(correlations, [&](const FormatCodecCorrelation& correlation) {
        // Answering false ends the walk at the first match; going on would overwrite this pointer
        // and leak the clone.
        found = correlation.clone();
        return false;
    });
    return found;
}

void addEveryCorrelation(FormatCodecPropertySetIterator* correlations, FormatCodecPropertySetIterator& into)
{
    if (!correlations)
        return;
    for (correlations->start(); !correlations->isDone(); correlations->next()) {
        // No test of type or validity here, unlike the usable variant. The member is released only
        // after it has been added, and is not touched again.
        into.addProperty(correlations->getCurrent());
        correlations->releaseCurrent();
    }
}

FormatCodecPropertyInterface* cloneFirstCorrelation(FormatCodecPropertySetIterator* correlations)
{
    // The count is checked first because the current member is used below without a null test.
    if (!correlations || correlations->getCount() == 0)
        return nullptr;
    correlations->start();
    FormatCodecPropertyInterface* first = correlations->getCurrent()->clone();
    correlations->releaseCurrent();
    return first;
}

bool isUsableCorrelation(const FormatCodecPropertyInterface* property)
{
    // Casting a null pointer gives null, so a null property simply answers false. The id must
    // match as well as the class.
    const FormatCodecCorrelation* correlation = dynamic_cast<const FormatCodecCorrelation*>(property);
    return correlation && correlation->getId() == FormatCodecPropertyInterface::kCorrelation && correlation->isValid();
}

namespace {

template <class Matches>
FormatCodecPropertyInterface* cloneFirst(FormatCodecPropertySetIterator* set, Matches matches)
{
    // Takes the set over at once, so it is deleted on every way out. A clone is returned because
    // the members may not outlast their set.
    std::unique_ptr<FormatCodecPropertySetIterator> owned(set);
    if (!owned)
        return nullptr;
    for (owned->start(); !owned->isDone(); owned->next())
        if (matches(*owned->getCurrent()))
            return owned->getCurrent()->clone();
    return nullptr;
}

} // namespace

FormatCodecPropertyInterface* cloneFirstWithId(FormatCodecPropertySetIterator* set, int32_t id)
{
    return cloneFirst(set, [id](const FormatCodecPropertyInterface& property) { return property.getId() == id; });
}

FormatCodecPropertyInterface* cloneFirstNamed(FormatCodecPropertySetIterator* set, const StringBuffer& name)
{
    return cloneFirst(set,
                      [&name](const FormatCodecPropertyInterface& property) { return property.getName() == name; });
}

bool isNameOfText(const StringBuffer& name, const int32_t* textIds, size_t count)
{
    // Each id is loaded and compared in turn up to the first match; a count of 0 answers false
    // without reading the array.
    for (size_t index = 0; index < count; ++index) {
        StringBuffer text;
        loadCodecString(textIds[index], text);
        if (text == name)
            return true;
    }
    return false;
}

FormatCodecPropertyInterface* keepIfNamed(FormatCodecPropertyInterface* own, const StringBuffer& name)
{
    std::unique_ptr<FormatCodecPropertyInterface> owned(own);
    // Releasing hands the property to the caller; in the other case the owner deletes it on
    // return.
    return owned && owned->getName() == name ? owned.release() : nullptr;
}

} // namespace Pixlore
