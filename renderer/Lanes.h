// Four float lanes at once, each with the operations of the scalar rule it
// stands for.
#pragma once

#include <emmintrin.h>

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// Clamp's rule lane by lane: NaN gives lo.
inline __m128 ClampLanes(__m128 v, __m128 lo, __m128 hi) {
    return Select(_mm_cmpgt_ps(v, lo), Select(_mm_cmplt_ps(v, hi), v, hi), lo);
}
inline __m128 AbsLanes(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
// ClampD's rule on two lanes of double: NaN gives lo.
inline __m128d ClampLanesD(__m128d v, __m128d lo, __m128d hi) {
    const __m128d under = _mm_cmplt_pd(v, hi), over = _mm_cmpgt_pd(v, lo);
    const __m128d inner = _mm_or_pd(_mm_and_pd(under, v), _mm_andnot_pd(under, hi));
    return _mm_or_pd(_mm_and_pd(over, inner), _mm_andnot_pd(over, lo));
}
