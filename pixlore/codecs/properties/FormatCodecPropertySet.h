#ifndef PIXLORE_CODECS_PROPERTIES_FORMATCODECPROPERTYSET_H
#define PIXLORE_CODECS_PROPERTIES_FORMATCODECPROPERTYSET_H

#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

// The members of a property set or iterator: owned clones in a number of
// places that grows by ten when an addition finds them all taken.
class FormatCodecPropertyList {
public:
    static constexpr int32_t kGrowth = 10;

    FormatCodecPropertyList() = default;
    explicit FormatCodecPropertyList(int32_t capacity);
    FormatCodecPropertyList(const FormatCodecPropertyList& other);
    FormatCodecPropertyList& operator=(const FormatCodecPropertyList& other);

    int32_t count() const { return _count; }
    int32_t capacity() const { return _capacity; }
    // The member itself, which stays the list's; null outside the count.
    FormatCodecPropertyInterface* at(int32_t index) const;
    // The first member of that id, or null.
    FormatCodecPropertyInterface* find(int32_t id) const;
    // Replaces the member at index with a clone of property, or appends it
    // when index is the count; nothing for a null property or an index
    // outside the places or past the count.
    void set(int32_t index, const FormatCodecPropertyInterface* property);
    // Appends a clone, adding ten places when all are taken; nothing for null.
    void add(const FormatCodecPropertyInterface* property);

private:
    // The members in use; the places beyond them are only counted, so that
    // the storage grows geometrically however the places are counted.
    std::vector<std::unique_ptr<FormatCodecPropertyInterface>> _members;
    int32_t _count = 0;
    int32_t _capacity = 0;
};

// A list of properties (value type 6).
class FormatCodecInclusivePropertySetInterface : public FormatCodecPropertyInterface {
public:
    FormatCodecInclusivePropertySetInterface();
    // Empty, with that many places.
    explicit FormatCodecInclusivePropertySetInterface(int32_t capacity);
    // Clones every member.
    FormatCodecInclusivePropertySetInterface(const FormatCodecInclusivePropertySetInterface& other) = default;

    FormatCodecPropertyInterface* clone() const override;
    virtual int32_t getCount() const;
    // The member, which the set keeps; null outside the count.
    virtual FormatCodecPropertyInterface* getProperty(int32_t index) const;

    void setProperty(int32_t index, const FormatCodecPropertyInterface* property);
    void addProperty(const FormatCodecPropertyInterface* property);
    int32_t getCapacity() const;

protected:
    FormatCodecPropertyList _members;
};

// A list of which one member is chosen (value type 7): an enumeration whose
// members are the choices.
class FormatCodecExclusivePropertySetInterface : public FormatCodecInclusivePropertySetInterface {
public:
    FormatCodecExclusivePropertySetInterface();
    explicit FormatCodecExclusivePropertySetInterface(int32_t capacity);

    FormatCodecPropertyInterface* clone() const override;
    virtual int32_t getDefaultIndex() const;
    virtual int32_t getSelectedIndex() const;
    // Stores the index as it is and answers it: getProperty answers null for
    // an index the set does not have.
    virtual int32_t select(int32_t index);

protected:
    int32_t _defaultIndex;
    int32_t _selectedIndex;
};

// The list in which frames hand out their properties. Walk it with start,
// then while not isDone: getCurrent, releaseCurrent, next. Members looked at
// stay the iterator's; clone one to keep it.
class FormatCodecPropertySetIterator {
public:
    FormatCodecPropertySetIterator();
    explicit FormatCodecPropertySetIterator(int32_t capacity);
    // Clones the set's members.
    explicit FormatCodecPropertySetIterator(const FormatCodecInclusivePropertySetInterface& set);
    FormatCodecPropertySetIterator(const FormatCodecPropertySetIterator& other) = default;
    FormatCodecPropertySetIterator& operator=(const FormatCodecPropertySetIterator& other) = default;
    virtual ~FormatCodecPropertySetIterator();

    virtual void start();
    // Moves on unless already past the last member; answers the index.
    virtual int32_t next();
    virtual bool isDone() const;
    virtual int32_t getCount() const;
    virtual FormatCodecPropertyInterface* findProperty(int32_t id) const;
    // Null past the end.
    virtual FormatCodecPropertyInterface* getCurrent() const;
    virtual void releaseCurrent();

    void setProperty(int32_t index, const FormatCodecPropertyInterface* property);
    void addProperty(const FormatCodecPropertyInterface* property);
    int32_t getCapacity() const;

private:
    FormatCodecPropertyList _members;
    int32_t _current;
};

} // namespace Pixlore

#endif
