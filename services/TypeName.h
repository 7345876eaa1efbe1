#pragma once

#include <string>
#include <typeinfo>

namespace services {

// The full, namespace-qualified name of a class, as the source spells it.
[[nodiscard]] std::string DemangledName(const std::type_info& type);

template <class T>
[[nodiscard]] std::string TypeName() {
    return DemangledName(typeid(T));
}

}  // namespace services
