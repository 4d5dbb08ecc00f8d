/*
 * Builds an instance when an Instance element opens two levels below the root and hands it over
 * when that element closes. The direct filter's hook runs first, then this reader's own, both with
 * the element's renderable reference and the resource's object id. The id has to be set before
 * each document, since the root's end empties it and an instance closing without one raises an
 * exception. Setting it also passes it down the chain of filters, which setFilter keeps free of
 * loops.
 */
#include "kvx/package/reader/ContentResourceReader.h"

#include "kvx/package/content/Instance.h"

#include "kvxcore/base/Exception.h"

#include <cstring>

namespace KVXToolkit {

namespace {

bool is(const char* name, const char* expected)
{
    return std::strcmp(name, expected) == 0;
}

// Raises the depth when the start handler ends, whatever happened.
struct DepthRaise {
    int& depth;
    ~DepthRaise() { ++depth; }
};

} // namespace

KVXContentResourceReader::KVXContentResourceReader(KVXPackageReader* reader, uint32_t providerMask)
    : _packageReader(reader), _builder(&_embeddedBuilder), _providerMask(providerMask), _currentInstance(nullptr),
      _filter(nullptr)
{
}

KVXContentResourceReader::~KVXContentResourceReader()
{
    delete _currentInstance;
}

// The filter link is left alone, so setResourceObjectID can still follow the chain after clearing
// a reader.
void KVXContentResourceReader::_clearState()
{
    delete _currentInstance;
    _currentInstance = nullptr;
    _providerMask = kProvideAll;
    _renderableRef = KVXCore::KVXString();
    _resourceObjectId = KVXCore::KVXString();
}

void KVXContentResourceReader::setResourceObjectID(const KVXCore::KVXString& objectId)
{
    for (KVXContentResourceReader* reader = this; reader; reader = reader->_filter) {
        // Left by a document that broke off: this one starts afresh.
        if (reader->_depth != 0 || reader->_currentInstance) {
            // Clearing also turns the mask back to kProvideAll, while a reader that is already
            // clean keeps the mask it has. The id is stored afterwards because clearing empties
            // it.
            reader->_clearState();
            reader->_depth = 0;
        }
        reader->_resourceObjectId = objectId;
    }
}

void KVXContentResourceReader::setFilter(KVXContentResourceReader* filter)
{
    // A chain that came back to this reader would never end.
    for (KVXContentResourceReader* reader = filter; reader; reader = reader->_filter)
        if (reader == this)
            KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A reader cannot be a filter of itself.",
                      "KVXToolkit::KVXContentResourceReader::setFilter");
    // Reached only if the walk did not meet this reader. If A already filters through B,
    // B.setFilter(A) finds B in the chain and throws with B's old filter still in place.
    _filter = filter;
    if (_filter)
        _filter->setResourceObjectID(_resourceObjectId);
}

void KVXContentResourceReader::onStartElement(const char* name, KVXXMLAttributes attributes)
{
    DepthRaise raise{_depth};
    if (name)
        _start(KVXXMLStripPrefix(name, kKVXPrefixKVX), attributes);
}

void KVXContentResourceReader::_start(const char* name, KVXXMLAttributes attributes)
{
    if (_depth == 0) {
        if (!is(name, "SectionContent") && !is(name, "ContentResource")) {
            _providerMask = 0;
            return;
        }
        if (!(_providerMask & kProvideRootAttributes) || !attributes)
            return;
        for (size_t i = 0; attributes[i]; i += 2) {
            // The first match ends the search, even when the mask leaves the version out.
            if (is(attributes[i], "version")) {
                if (_providerMask & kProvideVersion)
                    _provideVersion(KVXCore::KVXString(attributes[i + 1] ? attributes[i + 1] : ""));
                break;
            }
        }
        return;
    }
    if (_depth != 2 || !is(name, "Instance"))
        return;
    // Usually null by now, but an instance whose handover threw for want of an id is still here.
    // Nulling the pointer before the build keeps it from dangling if buildInstance throws.
    delete _currentInstance;
    _currentInstance = nullptr;
    KVXCore::KVXString renderableRef;
    for (size_t i = 0; attributes && attributes[i]; i += 2) {
        if (is(attributes[i], "renderableRef")) {
            renderableRef = KVXCore::KVXString(attributes[i + 1] ? attributes[i + 1] : "");
            break;
        }
    }
    _currentInstance = _builder->buildInstance(attributes);
    _renderableRef = renderableRef;
}

void KVXContentResourceReader::onEndElement(const char* name)
{
    // An end without its start (events fed by hand) is not a document's.
    if (_depth <= 0)
        return;
    --_depth;
    _end(name ? KVXXMLStripPrefix(name, kKVXPrefixKVX) : "");
}

void KVXContentResourceReader::_end(const char* name)
{
    if (_depth == 0) {
        _clearState();
    } else if (_depth == 1) {
        if (is(name, "Instances"))
            resolveInstances();
    } else if (_depth == 2) {
        // An element of another name built nothing to hand on.
        if (_currentInstance)
            _provideInstance(_currentInstance);
    }
}

void KVXContentResourceReader::_provideInstance(KVXInstance* instance)
{
    // Checked while the reader still owns the instance, so after the throw it is deleted by a
    // later clear, the next Instance or the destructor.
    if (_resourceObjectId.isEmpty())
        KVX_THROW(KVXCore::KVXUnexpectedException,
                  u"The object ID of the resource needs to be set on the reader before using it.",
                  "KVXToolkit::KVXContentResourceReader::_provideInstance");
    // From here the instance belongs to the hooks.
    if (instance == _currentInstance)
        _currentInstance = nullptr;
    // Only the direct filter's hook is called, not that of a filter further down. What it returns,
    // even null, replaces the instance for this reader's hook.
    if (_filter)
        instance = _filter->provideInstance(instance, _renderableRef, _resourceObjectId);
    provideInstance(instance, _renderableRef, _resourceObjectId);
}

KVXCore::KVXString KVXContentResourceReader::_provideVersion(const KVXCore::KVXString& version)
{
    return provideVersion(_filter ? _filter->provideVersion(version) : version);
}

KVXCore::KVXString KVXContentResourceReader::provideVersion(const KVXCore::KVXString& version)
{
    return version;
}

KVXInstance* KVXContentResourceReader::provideInstance(KVXInstance* instance, const KVXCore::KVXString&,
                                                       const KVXCore::KVXString&)
{
    return instance;
}

} // namespace KVXToolkit
