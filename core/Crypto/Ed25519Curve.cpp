/*
 * Decides whether an encoding names a curve point by trying to recover its x coordinate.
 * isOnCurve() reads y, writes x^2 as a fraction u / v, gets a candidate root by raising to a fixed
 * exponent, and checks it by multiplying back. The arithmetic underneath expects operands below p,
 * and add() and multiply() return results in that form, so comparing limbs is enough to compare
 * elements.
 */
#include "Crypto/Ed25519Curve.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kovra::Ed25519Curve {

namespace {

__extension__ typedef unsigned __int128 uint128;

// A field element modulo p = 2^255 - 19: four 64-bit limbs, least significant first, always
// fully reduced, so equal elements have equal limbs. Not constant time: the input is public.
struct F {
    std::array<uint64_t, 4> limb{};

    // Reads 32 bytes without reducing, so the caller must compare the result with p before using
    // it.
    static F littleEndian(const uint8_t* bytes)
    {
        F f;
        for (int i = 0; i < 4; ++i) {
            for (int b = 7; b >= 0; --b) f.limb[i] = f.limb[i] << 8 | bytes[8 * i + b];
        }
        return f;
    }

    bool operator==(const F&) const = default;
};

constexpr F p{{0xFFFFFFFFFFFFFFEDull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull}};
constexpr F zero{};
constexpr F one{{1, 0, 0, 0}};

bool less(const F& a, const F& b)
{
    for (int i = 3; i >= 0; --i) {
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
    }
    return false;
}

// a - b for a >= b, without reduction.
F subtract(const F& a, const F& b)
{
    F r;
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        // When the limb difference is negative the 128-bit value wraps and its upper half is all
        // ones, so its lowest bit is the next borrow.
        uint128 d = uint128{a.limb[i]} - b.limb[i] - borrow;
        r.limb[i] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return r;
}

// Takes at most two subtractions, since the largest 256-bit value, 2^256 - 1, is 2p + 37.
void reduceOnce(F& a)
{
    while (!less(a, p)) a = subtract(a, p);
}

F add(const F& a, const F& b)
{
    F r;
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        uint128 s = uint128{a.limb[i]} + b.limb[i] + carry;
        r.limb[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    // Both operands are below p < 2^255, so the sum fits in 256 bits.
    reduceOnce(r);
    return r;
}

F multiply(const F& a, const F& b)
{
    std::array<uint64_t, 8> wide{};
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            // Cannot overflow: (2^64 - 1)^2 + 2(2^64 - 1) is exactly 2^128 - 1.
            uint128 t = uint128{a.limb[i]} * b.limb[j] + wide[i + j] + carry;
            wide[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        wide[i + 4] = carry;
    }
    // 2^256 = 38 (mod p): fold the upper half onto the lower until nothing is left above 2^256.
    F r;
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        uint128 t = uint128{wide[i + 4]} * 38 + wide[i] + carry;
        r.limb[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    // The first fold leaves a carry of at most 38. Folding that in can carry once more, but then
    // the remaining value is tiny and the next round ends the loop.
    while (carry != 0) {
        uint128 t = uint128{carry} * 38;
        carry = 0;
        for (int i = 0; i < 4; ++i) {
            t += r.limb[i];
            r.limb[i] = static_cast<uint64_t>(t);
            t >>= 64;
        }
        carry = static_cast<uint64_t>(t);
    }
    reduceOnce(r);
    return r;
}

F square(const F& a) { return multiply(a, a); }

// base^exponent, the exponent as big-endian bytes.
F power(const uint8_t* exponent, std::size_t length, const F& base)
{
    // Square and multiply from the top bit: exponent 5 (binary 101) goes through base, base^2,
    // then base^4 times base.
    F result = one;
    for (std::size_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            result = square(result);
            if (exponent[i] >> bit & 1) result = multiply(result, base);
        }
    }
    return result;
}

// For zero the subtraction gives p itself, which is not reduced; the add brings it back to zero.
F negate(const F& a) { return add(zero, subtract(p, a)); }

struct Constants {
    std::array<uint8_t, 32> pMinus5Over8{};
    F d;
    F sqrtMinus1;
};

const Constants& constants()
{
    // Derived rather than typed in: d = -121665 / 121666 and sqrt(-1) = 2^((p-1)/4).
    static const Constants c = [] {
        Constants k;
        // Big-endian (p - 5) / 8 = 2^252 - 3; likewise p - 2 = 2^255 - 21 and (p - 1) / 4 = 2^253
        // - 5 below.
        k.pMinus5Over8.fill(0xFF);
        k.pMinus5Over8[0] = 0x0F;
        k.pMinus5Over8[31] = 0xFD;
        std::array<uint8_t, 32> pMinus2{};
        pMinus2.fill(0xFF);
        pMinus2[0] = 0x7F;
        pMinus2[31] = 0xEB;
        std::array<uint8_t, 32> pMinus1Over4{};
        pMinus1Over4.fill(0xFF);
        pMinus1Over4[0] = 0x1F;
        pMinus1Over4[31] = 0xFB;
        // By Fermat's little theorem, a^(p-2) is the inverse of a nonzero a.
        F inverse121666 = power(pMinus2.data(), pMinus2.size(), F{{121666, 0, 0, 0}});
        k.d = negate(multiply(F{{121665, 0, 0, 0}}, inverse121666));
        k.sqrtMinus1 = power(pMinus1Over4.data(), pMinus1Over4.size(), F{{2, 0, 0, 0}});
        return k;
    }();
    return c;
}

} // namespace

bool isOnCurve(BytesView bytes)
{
    if (bytes.size() != 32) return false;
    std::array<uint8_t, 32> encoded;
    std::copy(bytes.begin(), bytes.end(), encoded.begin());
    const bool sign = encoded[31] & 0x80;
    encoded[31] &= 0x7F;
    const F y = F::littleEndian(encoded.data());
    if (!less(y, p)) return false;

    const Constants& c = constants();
    const F y2 = square(y);
    const F u = add(y2, subtract(p, one));
    const F v = add(multiply(c.d, y2), one);

    // x = u v^3 (u v^7)^((p-5)/8), the candidate square root of u / v.
    const F v3 = multiply(square(v), v);
    const F uv3 = multiply(u, v3);
    const F uv7 = multiply(uv3, square(square(v)));
    F x = multiply(uv3, power(c.pMinus5Over8.data(), c.pMinus5Over8.size(), uv7));

    // v x^2 can be u (x is a root), -u (x times sqrt(-1) is one), or neither, when u / v has no
    // square root.
    const F check = multiply(v, square(x));
    if (check == u) {
        // x is a root
    } else if (check == negate(u)) {
        x = multiply(x, c.sqrtMinus1);
    } else {
        return false;
    }
    // With y = 1, u is 0 and so is x: the encoding passes with the sign bit clear and is refused
    // with it set.
    return !(x == zero && sign);
}

} // namespace kovra::Ed25519Curve
