#pragma once
// The writes of a sphere stamp into one row of one channel, once the row's run inside the sphere
// is known. Several versions of the add / subtract ramp exist (four or eight samples per step,
// and one sample at a time); they do the same float operations in the same order per sample, so
// they give the same bits, and the stamp picks the widest one the processor has.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

struct SphereRow {
  float cx, radius, r2, core2;
  float dyz;  // (y - cy)^2 + (z - cz)^2 of the row
};

// Squared distance exactly as replay defines it: (x-cx)^2 + ((y-cy)^2 + (z-cz)^2).
inline float DistanceSquared(const SphereRow& r, int x) {
  float dx = float(x) - r.cx;
  return dx * dx + r.dyz;
}

// The samples of a row within the radius, as one run [first, last] clipped to [lo, hi): the
// float distance grows monotonically away from the centre. False when the row holds none.
bool InsideRun(const SphereRow& r, int lo, int hi, int& first, int& last);

// row[first..last] := q. Writes nothing outside the run. Inline: called per row and channel.
inline void FillRun(int16_t* row, int first, int last, int16_t q) {
  // Overlapping stores of the same value: a run of any length in two to a few stores, none
  // outside it. Runs of a small sphere are a dozen samples.
  const int length = last - first + 1;
  if (length >= 8) {
    const __m128i v = _mm_set1_epi16(q);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + first), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + last - 7), v);
    for (int x = first + 8; x < last - 7; x += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
  } else if (length >= 4) {
    const uint64_t v = uint64_t(uint16_t(q)) * 0x0001000100010001ull;
    std::memcpy(row + first, &v, 8);
    std::memcpy(row + last - 3, &v, 8);
  } else if (length >= 2) {
    const uint32_t v = uint32_t(uint16_t(q)) * 0x00010001u;
    std::memcpy(row + first, &v, 4);
    std::memcpy(row + last - 1, &v, 4);
  } else if (length == 1) {
    row[first] = q;
  }
}

// Add (raise to the ramp) or subtract (lower to one minus the ramp) over row[first..last], the
// core written with coreValue. A vector step may read and write back unchanged up to seven
// samples past `last` while they stay inside the row (rowLength samples), never beyond it: a
// row belongs to one thread.
enum class RampWidth { kOne, kFour, kEight };
void RampRun(RampWidth width, const SphereRow& r, bool add, int16_t coreValue, int16_t* row,
             int first, int last, int rowLength);
// One row's run inside a sphere: row[first..last] with row = channel data + start, and the
// row's (y - cy)^2 + (z - cz)^2.
struct RowRun {
  int start, first, last;
  float dyz;
};
// Appends the runs of the rows yLo..yHi-1 of plane z (their starts at y * strideY + z * strideZ),
// as InsideRun finds them, skipping rows with none; cy is the centre's y, dz = z - cz.
void FindRowRuns(const SphereRow& sphere, float cy, float dz, int z, int yLo, int yHi, int lo,
                 int hi, int strideY, int strideZ, std::vector<RowRun>& runs);
// RampRun over the runs of one channel, in order (r.dyz taken from each run). runs[count] must
// be readable (a copy of the last run will do): each run asks for the next one's memory early.
void RampRows(RampWidth width, const SphereRow& r, bool add, int16_t coreValue, int16_t* data,
              const RowRun* runs, int count, int rowLength);
// FillRun over the runs of one channel, in order; runs[count] must be readable, as above.
inline void FillRows(int16_t* data, const RowRun* runs, int count, int16_t q) {
  for (int i = 0; i < count; ++i) {
    _mm_prefetch(reinterpret_cast<const char*>(data + runs[i + 1].start + runs[i + 1].first),
                 _MM_HINT_T0);
    FillRun(data + runs[i].start, runs[i].first, runs[i].last, q);
  }
}
// The widest ramp this processor runs.
RampWidth WidestRamp();
