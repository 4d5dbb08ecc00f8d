#ifndef KVX_PACKAGE_INSTANCE_H
#define KVX_PACKAGE_INSTANCE_H

#include "kvx/package/content/ContentElement.h"
#include "kvx/package/xml/XML.h"

#include "kvxcore/strings/String.h"

#include <cstdint>

namespace KVXToolkit {

// One drawable content element placed in one section: which element, its
// node number, whether it is visible or transparent, and which geometric
// variation it uses. Written into section-content resources only.
class KVXInstance : public KVXXMLBuildable, public KVXXMLSerializable {
public:
    enum Visibility : uint32_t { kVisible = 0x1, kTransparent = 0x2 };
    static constexpr int32_t kNoVariation = -1;

    // Visible, not transparent, node 0, no variation, nothing drawn yet.
    KVXInstance();
    ~KVXInstance() override = default;

    using KVXXMLBuildable::parseAttributeList;
    // "id", "node", "visible", "transparent", "geometricVariation"; the
    // drawn element's "renderableRef" is the section-content reader's.
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // The "Instance" element, in a section-content resource only; raises
    // for an instance that draws nothing.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    const KVXCore::KVXString& id() const { return _id; }
    void setId(const KVXCore::KVXString& id) { _id = id; }
    KVXRenderable* renderable() const { return _renderable; }
    void setRenderable(KVXRenderable* renderable) { _renderable = renderable; }
    int32_t node() const { return _node; }
    void setNode(int32_t node) { _node = node; }
    uint32_t visibilityFlags() const { return _visibility; }
    bool isVisible() const { return (_visibility & kVisible) != 0; }
    void setVisible(bool visible) { _set(kVisible, visible); }
    bool isTransparent() const { return (_visibility & kTransparent) != 0; }
    void setTransparent(bool transparent) { _set(kTransparent, transparent); }
    int32_t geometricVariation() const { return _geometricVariation; }
    void setGeometricVariation(int32_t variation) { _geometricVariation = variation; }

private:
    KVXInstance(const KVXInstance&) = delete;
    KVXInstance& operator=(const KVXInstance&) = delete;

    void _set(uint32_t bit, bool on) { _visibility = on ? (_visibility | bit) : (_visibility & ~bit); }

    KVXCore::KVXString _id;
    KVXRenderable* _renderable;
    int32_t _node;
    uint32_t _visibility;
    int32_t _geometricVariation;
};

} // namespace KVXToolkit

#endif
