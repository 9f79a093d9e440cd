#pragma once
// GoogleTest printers for the exact amount types, so that a failed comparison shows the decimal
// value rather than the object's bytes. kovra_add_test includes this into every test source.
#if __has_include("Encoding/BigUInt.hpp")
#include <ostream>

#include "Encoding/BigUInt.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra {

inline void PrintTo(const BigUInt& value, std::ostream* out)
{
    *out << value.description();
}

inline void PrintTo(const UIntBytes& value, std::ostream* out)
{
    *out << value.description();
}

} // namespace kovra
#endif
