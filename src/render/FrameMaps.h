#pragma once
// The maps a frame builds (images, textures, input connections) hold the same keys frame after
// frame. Emptying one sets its entries aside rather than freeing them; setting a key takes back
// the entry set aside under that key, node and key string included. A frame with the keys of the
// frame before therefore builds its maps without allocating, and each map still holds exactly
// what the frame set.

#include <string>
#include <utility>

template <class Map>
class RecycledEntries {
public:
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;

    // Empties `map`, keeping its entries for later set() calls.
    void setAside(Map& map) {
        // Disjoint by construction (set() takes a key from here before it enters `map`), so
        // every entry moves; merge relinks the nodes without allocating.
        spare.merge(map);
        map.clear();
    }

    // map[key] = value.
    Value& set(Map& map, const Key& key, const Value& value) {
        auto found = map.find(key);
        if (found != map.end()) {
            found->second = value;
            return found->second;
        }
        auto entry = spare.extract(key);
        if (entry.empty()) return map.emplace(key, value).first->second;
        entry.mapped() = value;
        return map.insert(std::move(entry)).position->second;
    }

    // Frees what is set aside (the owner's teardown).
    void release() { spare.clear(); }

private:
    Map spare;
};
