// Four float lanes at once, each with the operations of the scalar rule it
// stands for.
#pragma once

#include <emmintrin.h>

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// Clamp's rule lane by lane: NaN gives lo.
inline __m128 ClampLanes(__m128 v, __m128 lo, __m128 hi) {
    return Select(_mm_cmpgt_ps(v, lo), Select(_mm_cmplt_ps(v, hi), v, hi), lo);
}
