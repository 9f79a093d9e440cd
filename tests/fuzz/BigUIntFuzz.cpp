// Exact arithmetic on amounts: every identity that ties the operations together must hold for
// any pair of values. The input is split in two big-endian numbers at its first byte's position.
#include <cstdlib>

#include "Encoding/BigUInt.hpp"
#include "Encoding/UIntBytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kovra::BigUInt;
    if (size == 0) return 0;
    std::size_t split = 1 + data[0] % size;
    const BigUInt a(kovra::UIntBytes::fromBigEndian({data + 1, split - 1}));
    const BigUInt b(kovra::UIntBytes::fromBigEndian({data + split, size - split}));

    const BigUInt sum = a + b;
    if (sum - b != a || sum - a != b || sum < a) std::abort();
    const BigUInt product = a * b;
    if (product != b * a) std::abort();
    if (a.description() != BigUInt(a.uintBytes()).description()) std::abort();
    if (BigUInt::fromText(a.description()) != a) std::abort();
    if ((a < b) + (a == b) + (a > b) != 1) std::abort();

    if (!b.isZero()) {
        auto [q, r] = a.quotientAndRemainder(b);
        if (!(r < b) || q * b + r != a) std::abort();
        if (product / b != a || !(product % b).isZero()) std::abort();
        BigUInt ceil = a.ceilDivided(b);
        if (ceil != (r.isZero() ? q : q + BigUInt(1))) std::abort();
    }
    return 0;
}
