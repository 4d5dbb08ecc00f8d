#ifndef KVXCORE_KIND_TEST_H
#define KVXCORE_KIND_TEST_H

#include <typeinfo>
#include <utility>
#include <vector>

namespace KVXCore {

// Whether an object casts to Target follows from its dynamic type alone, so
// the answer is kept per type: a cross-cast through a deep class graph costs
// hundreds of instructions, a type lookup a few, and thousands of objects of
// one or two kinds come in a row. A type met again under another type_info
// copy is only cast once more.
template <typename Target>
class KVXKindTest {
public:
    template <typename Source>
    bool operator()(Source* object)
    {
        const std::type_info* type = &typeid(*object);
        for (const auto& kind : _kinds)
            if (kind.first == type)
                return kind.second;
        _kinds.emplace_back(type, dynamic_cast<Target*>(object) != nullptr);
        return _kinds.back().second;
    }

private:
    std::vector<std::pair<const std::type_info*, bool>> _kinds;
};

} // namespace KVXCore

#endif
