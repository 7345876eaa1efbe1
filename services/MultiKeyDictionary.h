// A dictionary addressed by two keys: an outer map by the first key whose values are inner
// maps by the second. Reading d[key1] adds an empty inner map for a new first key.
#pragma once

#include <map>

template <class T1, class T2, class T3>
class MultiKeyDictionary : public std::map<T1, std::map<T2, T3>> {
public:
    using Inner = std::map<T2, T3>;
    using Base = std::map<T1, Inner>;

    MultiKeyDictionary() = default;

    Inner& operator[](const T1& key1) { return Base::operator[](key1); }

    [[nodiscard]] bool ContainsKey(const T1& key1) const { return this->find(key1) != this->end(); }
    [[nodiscard]] bool ContainsKey(const T1& key1, const T2& key2) const {
        auto outer = this->find(key1);
        return outer != this->end() && outer->second.find(key2) != outer->second.end();
    }
};
