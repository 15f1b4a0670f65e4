#include "sculpt/sphere_row.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sculpt/voxel_grid.h"

bool InsideRun(const SphereRow& r, int lo, int hi, int& first, int& last) {
  if (!(r.dyz <= r.r2)) return false;
  const float half = std::sqrt(r.r2 - r.dyz);
  // Estimates from the square root: the ceiling of cx - half and the floor of cx + half
  // (truncation is the floor here: a value at or below lo >= 0 clamps to lo).
  const float from = r.cx - half;
  first = ClampTruncate(from, lo, hi - 1);
  if (float(first) < from && first < hi - 1) ++first;
  last = ClampTruncate(r.cx + half, lo, hi - 1);
  // The float test decides: nearly always it confirms both ends at once (first - 1 and last + 1
  // outside the radius or the box, first and last inside); otherwise walk to the exact ends.
  const __m128 x = _mm_cvtepi32_ps(_mm_setr_epi32(first - 1, first, last, last + 1));
  const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(r.cx));
  const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_set1_ps(r.dyz));
  const int inside = _mm_movemask_ps(_mm_cmple_ps(d2, _mm_set1_ps(r.r2)));
  const int expected = 0x6 | (first == lo ? 0x1 : 0) | (last == hi - 1 ? 0x8 : 0);
  if ((inside | (expected & 0x9)) == expected && first <= last) return true;
  // Otherwise from estimates that bracket the run, walked to its exact ends.
  first = ClampTruncate(from, lo, hi - 1);
  last = std::min(ClampTruncate(r.cx + half, lo, hi - 1) + 1, hi - 1);
  while (first > lo && DistanceSquared(r, first - 1) <= r.r2) --first;
  while (first <= last && !(DistanceSquared(r, first) <= r.r2)) ++first;
  while (last < hi - 1 && DistanceSquared(r, last + 1) <= r.r2) ++last;
  while (last >= first && !(DistanceSquared(r, last) <= r.r2)) --last;
  return first <= last;
}

void FindRowRuns(const SphereRow& sphere, float cy, float dz, int z, int yLo, int yHi, int lo,
                 int hi, int strideY, int strideZ, std::vector<RowRun>& runs) {
  // Four rows at a time: the same float operations per row as InsideRun, whose estimates and
  // four-sample test are done here for four rows in one go; a row the test does not settle is
  // left to InsideRun itself.
  const __m128 cx = _mm_set1_ps(sphere.cx), r2 = _mm_set1_ps(sphere.r2);
  const __m128 dz2 = _mm_set1_ps(dz * dz), fcy = _mm_set1_ps(cy);
  const __m128 loF = _mm_set1_ps(float(lo)), topF = _mm_set1_ps(float(hi - 1));
  const __m128i loI = _mm_set1_epi32(lo), topI = _mm_set1_epi32(hi - 1), one = _mm_set1_epi32(1);
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  for (int y = yLo; y < yHi; y += 4) {
    const __m128i yv = _mm_add_epi32(_mm_set1_epi32(y), lane);
    const __m128 dy = _mm_sub_ps(_mm_cvtepi32_ps(yv), fcy);
    const __m128 dyz = _mm_add_ps(_mm_mul_ps(dy, dy), dz2);
    const __m128 inRows = _mm_castsi128_ps(_mm_cmplt_epi32(yv, _mm_set1_epi32(yHi)));
    const int reach = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(dyz, r2), inRows));
    if (!reach) continue;
    const __m128 half = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(r2, dyz), _mm_setzero_ps()));
    const __m128 from = _mm_sub_ps(cx, half), to = _mm_add_ps(cx, half);
    // Clamped, then truncated: the floor, as the values are at least lo >= 0; NaN gives lo.
    __m128i first = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(from, loF), topF));
    const __m128i last = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(to, loF), topF));
    const __m128i up = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(first), from)),
                                     _mm_cmplt_epi32(first, topI));
    first = _mm_sub_epi32(first, up);  // up is -1 where the ceiling is one more
    auto inside = [&](__m128i x) {
      const __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(x), cx);
      return _mm_castps_si128(_mm_cmple_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dyz), r2));
    };
    // Settled: first and last inside, the samples beyond them outside (or beyond the box),
    // first <= last. At the box's ends the sample beyond counts as outside.
    const __m128i beforeOut = _mm_or_si128(_mm_andnot_si128(inside(_mm_sub_epi32(first, one)),
                                                            _mm_set1_epi32(-1)),
                                           _mm_cmpeq_epi32(first, loI));
    const __m128i afterOut = _mm_or_si128(_mm_andnot_si128(inside(_mm_add_epi32(last, one)),
                                                           _mm_set1_epi32(-1)),
                                          _mm_cmpeq_epi32(last, topI));
    const __m128i settledV = _mm_andnot_si128(
        _mm_cmpgt_epi32(first, last),
        _mm_and_si128(_mm_and_si128(inside(first), inside(last)),
                      _mm_and_si128(beforeOut, afterOut)));
    const int settled = _mm_movemask_ps(_mm_castsi128_ps(settledV));
    alignas(16) int firsts[4], lasts[4];
    alignas(16) float dyzs[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(firsts), first);
    _mm_store_si128(reinterpret_cast<__m128i*>(lasts), last);
    _mm_store_ps(dyzs, dyz);
    for (int i = 0; i < 4; ++i) {
      if (!(reach & (1 << i))) continue;
      const int start = (y + i) * strideY + z * strideZ;
      if (settled & (1 << i)) {
        runs.push_back({start, firsts[i], lasts[i], dyzs[i]});
        continue;
      }
      SphereRow row = sphere;
      row.dyz = dyzs[i];
      int f, l;
      if (InsideRun(row, lo, hi, f, l)) runs.push_back({start, f, l, dyzs[i]});
    }
  }
}

namespace {

// One sample of the ramp, outside the core.
inline int16_t RampSample(const SphereRow& r, bool add, float d2, int16_t s) {
  float l = (r.radius - std::sqrt(d2)) * 0.2f;
  if (!(l > 0.0f)) return s;
  float w = l < 1.0f ? l : 1.0f;
  if (add) {
    int16_t m = int16_t(w * 32767.0f);
    return m > s ? m : s;
  }
  int16_t m = int16_t(32767.0f - w * 32767.0f);
  return m < s ? m : s;
}

inline int RampOne(const SphereRow& r, bool add, int16_t coreValue, int16_t* row, int x, int last) {
  for (; x <= last; ++x) {
    float d2 = DistanceSquared(r, x);
    row[x] = d2 < r.core2 ? coreValue : RampSample(r, add, d2, row[x]);
  }
  return x;
}

// Lanes compute exactly what RampSample computes (no contraction, IEEE square root, truncating
// conversion). A last group shorter than the vector is done as a vector too, the lanes past
// `last` written back as they were.
inline int RampFour(const SphereRow& r, bool add, int16_t coreValue, int16_t* row, int x, int last,
             int rowLength) {
  const __m128 cx = _mm_set1_ps(r.cx), dyz = _mm_set1_ps(r.dyz), radius = _mm_set1_ps(r.radius);
  const __m128 core2 = _mm_set1_ps(r.core2);
  const __m128 fifth = _mm_set1_ps(0.2f), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 full = _mm_set1_ps(32767.0f);
  const __m128i core = _mm_set1_epi32(coreValue);
  const __m128 step = _mm_setr_ps(0, 1, 2, 3);
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  for (; x <= last && x + 3 < rowLength; x += 4) {
    __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(float(x)), step), cx);
    __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), dyz);
    __m128 l = _mm_mul_ps(_mm_sub_ps(radius, _mm_sqrt_ps(d2)), fifth);
    __m128 w = _mm_min_ps(l, one);
    __m128 m = add ? _mm_mul_ps(w, full) : _mm_sub_ps(full, _mm_mul_ps(w, full));
    __m128i ramp = _mm_cvttps_epi32(m);
    __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
    __m128i s32 = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
    __m128i better = add ? _mm_cmpgt_epi32(ramp, s32) : _mm_cmplt_epi32(ramp, s32);
    __m128i apply = _mm_and_si128(better, _mm_castps_si128(_mm_cmpgt_ps(l, zero)));
    __m128i result = _mm_or_si128(_mm_and_si128(apply, ramp), _mm_andnot_si128(apply, s32));
    __m128i inCore = _mm_castps_si128(_mm_cmplt_ps(d2, core2));
    result = _mm_or_si128(_mm_and_si128(inCore, core), _mm_andnot_si128(inCore, result));
    if (x + 3 > last) {
      __m128i inRun = _mm_cmplt_epi32(lane, _mm_set1_epi32(last - x + 1));
      result = _mm_or_si128(_mm_and_si128(inRun, result), _mm_andnot_si128(inRun, s32));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_packs_epi32(result, result));
  }
  return x;
}

__attribute__((target("avx2"))) inline int RampEight(const SphereRow& r, bool add, int16_t coreValue,
                                              int16_t* row, int x, int last, int rowLength) {
  const __m256 cx = _mm256_set1_ps(r.cx), dyz = _mm256_set1_ps(r.dyz);
  const __m256 radius = _mm256_set1_ps(r.radius), core2 = _mm256_set1_ps(r.core2);
  const __m256 fifth = _mm256_set1_ps(0.2f), one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps(), full = _mm256_set1_ps(32767.0f);
  const __m256i core = _mm256_set1_epi32(coreValue);
  const __m256 step = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (; x <= last && x + 7 < rowLength; x += 8) {
    __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(float(x)), step), cx);
    __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), dyz);
    __m256 l = _mm256_mul_ps(_mm256_sub_ps(radius, _mm256_sqrt_ps(d2)), fifth);
    __m256 w = _mm256_min_ps(l, one);
    __m256 m = add ? _mm256_mul_ps(w, full) : _mm256_sub_ps(full, _mm256_mul_ps(w, full));
    __m256i ramp = _mm256_cvttps_epi32(m);
    __m256i s32 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
    __m256i better = add ? _mm256_cmpgt_epi32(ramp, s32) : _mm256_cmpgt_epi32(s32, ramp);
    __m256i apply =
        _mm256_and_si256(better, _mm256_castps_si256(_mm256_cmp_ps(l, zero, _CMP_GT_OQ)));
    __m256i result = _mm256_blendv_epi8(s32, ramp, apply);
    __m256i inCore = _mm256_castps_si256(_mm256_cmp_ps(d2, core2, _CMP_LT_OQ));
    result = _mm256_blendv_epi8(result, core, inCore);
    if (x + 7 > last) {
      __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(last - x + 1), lane);
      result = _mm256_blendv_epi8(s32, result, inRun);
    }
    __m128i packed =
        _mm_packs_epi32(_mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), packed);
  }
  return x;
}

// The rows of one channel; the run loop inlines the row steps, so the constants of the ramp are
// set up once per stamp, not once per row.
inline void RampRowsFour(SphereRow r, bool add, int16_t coreValue, int16_t* data,
                         const RowRun* runs, int count, int rowLength) {
  for (int i = 0; i < count; ++i) {
    const RowRun& run = runs[i];
    _mm_prefetch(reinterpret_cast<const char*>(data + runs[i + 1].start + runs[i + 1].first),
                 _MM_HINT_T0);
    r.dyz = run.dyz;
    int16_t* row = data + run.start;
    const int x = RampFour(r, add, coreValue, row, run.first, run.last, rowLength);
    if (x <= run.last) RampOne(r, add, coreValue, row, x, run.last);
  }
}

__attribute__((target("avx2"))) void RampRowsEight(SphereRow r, bool add, int16_t coreValue,
                                                   int16_t* data, const RowRun* runs, int count,
                                                   int rowLength) {
  for (int i = 0; i < count; ++i) {
    const RowRun& run = runs[i];
    _mm_prefetch(reinterpret_cast<const char*>(data + runs[i + 1].start + runs[i + 1].first),
                 _MM_HINT_T0);
    r.dyz = run.dyz;
    int16_t* row = data + run.start;
    int x = RampEight(r, add, coreValue, row, run.first, run.last, rowLength);
    if (x <= run.last) x = RampFour(r, add, coreValue, row, x, run.last, rowLength);
    if (x <= run.last) RampOne(r, add, coreValue, row, x, run.last);
  }
}

}  // namespace

void RampRows(RampWidth width, const SphereRow& r, bool add, int16_t coreValue, int16_t* data,
              const RowRun* runs, int count, int rowLength) {
  if (width == RampWidth::kEight) {
    RampRowsEight(r, add, coreValue, data, runs, count, rowLength);
  } else if (width == RampWidth::kFour) {
    RampRowsFour(r, add, coreValue, data, runs, count, rowLength);
  } else {
    SphereRow row = r;
    for (int i = 0; i < count; ++i) {
      row.dyz = runs[i].dyz;
      RampOne(row, add, coreValue, data + runs[i].start, runs[i].first, runs[i].last);
    }
  }
}

void RampRun(RampWidth width, const SphereRow& r, bool add, int16_t coreValue, int16_t* row,
             int first, int last, int rowLength) {
  int x = first;
  if (width == RampWidth::kEight) x = RampEight(r, add, coreValue, row, x, last, rowLength);
  if (x > last) return;
  if (width != RampWidth::kOne) x = RampFour(r, add, coreValue, row, x, last, rowLength);
  if (x > last) return;
  RampOne(r, add, coreValue, row, x, last);
}

RampWidth WidestRamp() {
  static const RampWidth widest =
      __builtin_cpu_supports("avx2") ? RampWidth::kEight : RampWidth::kFour;
  return widest;
}
