// Means stored as floats: a double sum divided by a count, rounded to float. Divisions are
// slow and, over ten series a record, most of a walk's time; a multiplication by the
// count's reciprocal gives the same float in all but rare cases, which are found and
// divided.
#pragma once

#include <cstdint>

namespace lumetra {

// Doubles side by side, the sums of as many series: two, and four where the processor has
// the instructions for it.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// A count below 2^28.
struct Divisor {
  explicit Divisor(double count) : count(count), reciprocal(1.0 / count) {}
  double count;
  double reciprocal;
};

// The low and high halves of the doubles of V as 32-bit lanes, compared as signed numbers,
// which the baseline instruction set does four at a time; and V's doubles as floats.
template <class V>
struct VectorTraits;
template <>
struct VectorTraits<Pair> {
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  using Floats = float __attribute__((vector_size(8)));
};
template <>
struct VectorTraits<Quad> {
  using Lanes = std::int32_t __attribute__((vector_size(32)));
  using Floats = float __attribute__((vector_size(16)));
};
template <class V>
using LanesOf = typename VectorTraits<V>::Lanes;
template <class V>
using FloatsOf = typename VectorTraits<V>::Floats;
using Lanes = LanesOf<Pair>;

// `low` in the lanes of the doubles' low halves, `high` in those of their high halves.
template <class L>
[[gnu::always_inline]] inline L Alternate(std::int32_t low, std::int32_t high) {
  L v;
  for (unsigned i = 0; i < sizeof(L) / sizeof(std::int32_t); ++i) v[i] = i % 2 == 0 ? low : high;
  return v;
}

// Nonzero lanes where the float of `product`, `sum` times the rounded reciprocal of
// `count`, may differ from that of the correctly rounded quotient.
//
// The product lies within three units in the last place of the quotient (each of the
// reciprocal and the product is rounded once). Both therefore round to the same float
// unless the product is within that distance of halfway between two floats, where the
// quotient may lie on the other side or on the halfway point itself: the low 29 bits, those
// the conversion drops, are then near 1 << 28. Unless the product lies exactly halfway and
// is the quotient itself: with 25 significant bits, times a count below 2^28 it is exact,
// and equal to the sum. Such sums are common, as decimal readings are averaged.
// Outside the normal floats the halfway points lie elsewhere: those are unsure too, but
// for zero, which both give sign and all.
// Everything here is inlined, even unoptimised: a quad passed to a function of the baseline
// instruction set from an AVX2 one would be passed differently from how it is taken.
template <class V>
[[gnu::always_inline]] inline LanesOf<V> Unsure(V sum, V product, double count) {
  using L = LanesOf<V>;
  constexpr std::int32_t kHalfway = 1 << 28;
  constexpr std::int32_t kNormalLow = (1023 - 126) << 20, kNormalHigh = (1023 + 127) << 20;
  const L m = __builtin_bit_cast(L, product) & Alternate<L>(0x1FFFFFFF, 0x7FF00000);
  const L inside = (m > Alternate<L>(kHalfway - 5, kNormalLow - 1)) &
                   (m < Alternate<L>(kHalfway + 5, kNormalHigh + 1));
  const L exact = (m == Alternate<L>(kHalfway, -1)) & __builtin_bit_cast(L, product * count == sum);
  return ((inside & ~exact) ^ Alternate<L>(0, -1)) & (m != 0);
}

[[gnu::always_inline]] inline bool Any(Lanes unsure) {
#ifdef __SSE2__
  using Floats = float __attribute__((vector_size(16)));
  return __builtin_ia32_movmskps(__builtin_bit_cast(Floats, unsure)) != 0;
#else
  return (unsure[0] | unsure[1] | unsure[2] | unsure[3]) != 0;
#endif
}

// The lanes of a Quad's doubles folded onto those of a Pair.
[[gnu::always_inline]] inline Lanes Fold(LanesOf<Quad> u) {
  return __builtin_shufflevector(u, u, 0, 1, 2, 3) | __builtin_shufflevector(u, u, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline Lanes Fold(Lanes u) { return u; }

// A vector whose conversion to float equals that of sum / count, lane by lane.
template <class V>
[[gnu::always_inline]] inline V Quotient(V sum, const Divisor& d) {
  const V product = sum * d.reciprocal;
  if (__builtin_expect(Any(Fold(Unsure(sum, product, d.count))), 0)) return sum / d.count;
  return product;
}

}  // namespace lumetra
