#ifndef KVX_PUBLISHER_MODEL_MODELSCENECHANGEHANDLER_H
#define KVX_PUBLISHER_MODEL_MODELSCENECHANGEHANDLER_H

#include "kvx/package/xml/XML.h"

#include "kvxcore/containers/Iterator.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/containers/Vector.h"

namespace KVXToolkit {

// One recorded edit of a 3D view. Each kind is also an opcode handler and
// writes itself as one element of a presentation's "ModelScene"; any change
// may carry user attributes, written next to it.
class KVXModelSceneChangeHandler : public KVXXMLSerializable {
public:
    // A namespaced name and value; the prefix carries its colon ("x:").
    class UserAttribute : public virtual KVXCore::KVXCoreMemory {
    public:
        UserAttribute(const KVXCore::KVXString& name, const KVXCore::KVXString& value,
                      const KVXCore::KVXString& prefix)
            : name(name), value(value), prefix(prefix)
        {
        }
        KVXCore::KVXString name;
        KVXCore::KVXString value;
        KVXCore::KVXString prefix;
    };

    KVXModelSceneChangeHandler();
    // A copy starts without user attributes.
    KVXModelSceneChangeHandler(const KVXModelSceneChangeHandler& other);
    ~KVXModelSceneChangeHandler() override;

    // This base writes the user attributes only.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    // A new change of the same kind and values, without user attributes; null
    // when it cannot be allocated. The caller owns it.
    virtual KVXModelSceneChangeHandler* copy() const = 0;
    // True when the change applies to the current instance.
    virtual bool needsInstance() const = 0;
    // All three must be given.
    virtual void addUserAttribute(const KVXCore::KVXString& name, const KVXCore::KVXString& value,
                                  const KVXCore::KVXString& prefix);
    // A snapshot of the list; the caller deletes the iterator, not the attributes.
    virtual KVXCore::KVXVectorIterator<UserAttribute*>* getUserAttributes() const;

private:
    KVXModelSceneChangeHandler& operator=(const KVXModelSceneChangeHandler&) = delete;

    KVXCore::KVXOrderedVector<UserAttribute*> _userAttributes;
};

} // namespace KVXToolkit

#endif
