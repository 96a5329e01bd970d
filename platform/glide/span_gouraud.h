// The small untextured triangles of the star and the ribbons: iterated
// colour, w-buffered with GREATER, and opaque: no blend, or the translucency
// blend at a constant alpha of 255, whose sum (c * 256 + d * 1) >> 8 is c for
// every destination component d <= 255. Eight pixels a step with every value
// kept in registers, the depths first; most of these spans are under eight
// pixels, which spanFast would take one by one. The sums are those of
// spanFast's passes, lane by lane.
// Included by span_kernels.h inside its namespace, after the helpers of the
// eight-pixel steps; no include guard (each copy of the kernels takes its own).
#if defined(__AVX2__)

// A span of at most one chunk whose steps may all run to a whole eight pixels
// on the row, its oow varying along it.
inline void spanGouraudGreater(const GlideSpan* s) {
  const GlideDraw* dw = s->d;
  const int n = s->x1 - s->x0;
  FxU16* row = dw->colour + (size_t)s->y * gGlide.width + s->x0;
  FxU16* drow = gGlide.depth + (size_t)s->y * gGlide.width + s->x0;
  const bool depthWrite = dw->st.depthMask != 0;
  const bool noDither = dw->ditherOff;
  const __m256i* dither8 = (const __m256i*)kSpanDither8.v[s->y & 3][s->x0 & 3];
  const __m256 lane = _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i laneIndex = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i bias = _mm_set1_epi16((short)0x8000);
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < n; i += 8) {
    const __m256 fi = _mm256_add_ps(_mm256_set1_ps((float)i), lane);  // i + lane, exact
    const __m256 w = _mm256_add_ps(_mm256_set1_ps(s->p[kParOow]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParOow]), fi));
    const __m256i d32 = spanDepth8(w);
    const __m128i dn = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(d32, d32), 0x08));
    const __m128i ds = _mm_loadu_si128((const __m128i*)(drow + i));
    __m128i keep = i + 8 <= n ? _mm_set1_epi16(-1) : _mm_cmpgt_epi16(_mm_set1_epi16((short)(n - i)), laneIndex);
    keep = _mm_and_si128(keep, _mm_cmpgt_epi16(_mm_xor_si128(dn, bias), _mm_xor_si128(ds, bias)));
    if (_mm_testz_si128(keep, keep)) continue;
    if (depthWrite) _mm_storeu_si128((__m128i*)(drow + i), _mm_blendv_epi8(ds, dn, keep));

    const __m256i ir = spanColourByte8(
        _mm256_add_ps(_mm256_set1_ps(s->p[kParR]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParR]), fi)));
    const __m256i ig = spanColourByte8(
        _mm256_add_ps(_mm256_set1_ps(s->p[kParG]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParG]), fi)));
    const __m256i ib = spanColourByte8(
        _mm256_add_ps(_mm256_set1_ps(s->p[kParB]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParB]), fi)));
    // b, g, r, a of pixels 0, 1 | 4, 5 in lo and 2, 3 | 6, 7 in hi: the order of spanDitherPack8
    const __m256i ic = _mm256_or_si256(ib, _mm256_or_si256(_mm256_slli_epi32(ig, 8), _mm256_slli_epi32(ir, 16)));
    const __m128i out = spanDitherPack8(_mm256_unpacklo_epi8(ic, zero), _mm256_unpackhi_epi8(ic, zero), dither8, noDither);
    const __m128i old = _mm_loadu_si128((const __m128i*)(row + i));
    _mm_storeu_si128((__m128i*)(row + i), _mm_blendv_epi8(old, out, keep));
  }
}

#endif
