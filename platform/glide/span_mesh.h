// The depth-tested, perspective-textured spans of the meshes, eight pixels a
// step with every value kept in registers. Most of a mesh's spans are a few
// pixels long, and a quarter of them lie wholly behind what is drawn: the
// depths come first, and a step none of whose pixels passes reads nothing
// more. The sums are those of spanFast's passes, lane by lane.
// Included by span_kernels.h inside its namespace, after spanBilinear8; no
// include guard (each copy of the kernels takes its own).
#if defined(__AVX2__)

// glideDepthFromOow on eight lanes, its selects in its order.
inline __m256i spanDepth8(__m256 oow) {
  const __m256i bits = _mm256_castps_si256(oow);
  const __m256i e = _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF));
  const __m256i lead = _mm256_sub_epi32(_mm256_set1_epi32(127), e);
  __m256i v = _mm256_sub_epi32(_mm256_slli_epi32(lead, 12), _mm256_and_si256(_mm256_srli_epi32(bits, 11), _mm256_set1_epi32(0xFFF)));
  const __m256i far = _mm256_set1_epi32(0xFFFF);
  v = _mm256_andnot_si256(_mm256_cmpgt_epi32(e, _mm256_set1_epi32(126)), v);  // oow >= 1: 0
  const __m256i nan = _mm256_and_si256(_mm256_cmpeq_epi32(e, _mm256_set1_epi32(255)),
                                       _mm256_cmpgt_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)), _mm256_setzero_si256()));
  v = _mm256_blendv_epi8(v, far, nan);
  v = _mm256_blendv_epi8(v, far, _mm256_cmpgt_epi32(lead, _mm256_set1_epi32(16)));
  v = _mm256_min_epi32(v, far);
  return _mm256_blendv_epi8(v, far, _mm256_srai_epi32(bits, 31));  // negative: behind the eye
}

// glideTexFixed on eight lanes.
inline __m256i spanTexFixed8(__m256 v) {
  v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_EQ_OQ));  // NaN to 0
  const __m256 lo = _mm256_set1_ps(-1048576.0f), hi = _mm256_set1_ps(1048576.0f);
  v = _mm256_blendv_ps(lo, v, _mm256_cmp_ps(v, lo, _CMP_GT_OQ));
  v = _mm256_blendv_ps(hi, v, _mm256_cmp_ps(v, hi, _CMP_LT_OQ));
  const __m256 f = _mm256_mul_ps(v, _mm256_set1_ps(16.0f));
  const __m256i i = _mm256_cvttps_epi32(f);
  // minus one (all bits set) where f lies below its truncation
  return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

// glideColourByte on eight lanes.
inline __m256i spanColourByte8(__m256 v) {
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
  v = _mm256_blendv_ps(zero, v, _mm256_cmp_ps(v, zero, _CMP_GT_OQ));
  v = _mm256_blendv_ps(top, v, _mm256_cmp_ps(v, top, _CMP_LT_OQ));
  return _mm256_cvttps_epi32(v);
}

// A span of at most one chunk whose steps may all run to a whole eight pixels
// on the row, bilinear, unblended, w-buffered with GREATER, with its oow
// varying along it. Col is kColTexConst or kColTexIter.
template <int Col>
void spanMeshGreater(const GlideSpan* s) {
  const GlideDraw* dw = s->d;
  const GlideTexture* tex = dw->tex;
  const int n = s->x1 - s->x0;
  FxU16* row = dw->colour + (size_t)s->y * gGlide.width + s->x0;
  FxU16* drow = gGlide.depth + (size_t)s->y * gGlide.width + s->x0;
  const bool depthWrite = dw->st.depthMask != 0;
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

    const __m256 rw = _mm256_div_ps(_mm256_set1_ps(1.0f), w);
    const __m256 sw = _mm256_add_ps(_mm256_set1_ps(s->p[kParSow]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParSow]), fi));
    const __m256 tw = _mm256_add_ps(_mm256_set1_ps(s->p[kParTow]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParTow]), fi));
    const __m256i uf = _mm256_sub_epi32(spanTexFixed8(_mm256_mul_ps(_mm256_mul_ps(sw, rw), _mm256_set1_ps(tex->sScale))),
                                        _mm256_set1_epi32(8));
    const __m256i vf = _mm256_sub_epi32(spanTexFixed8(_mm256_mul_ps(_mm256_mul_ps(tw, rw), _mm256_set1_ps(tex->tScale))),
                                        _mm256_set1_epi32(8));
    const __m256i wm = _mm256_set1_epi32(tex->width - 1), hm = _mm256_set1_epi32(tex->height - 1);
    const __m128i wl = _mm_cvtsi32_si128(tex->widthLog2);
    const __m256i u0 = _mm256_srai_epi32(uf, 4), v0 = _mm256_srai_epi32(vf, 4);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i c0 = _mm256_and_si256(u0, wm), c1 = _mm256_and_si256(_mm256_add_epi32(u0, one), wm);
    const __m256i r0 = _mm256_sll_epi32(_mm256_and_si256(v0, hm), wl);
    const __m256i r1 = _mm256_sll_epi32(_mm256_and_si256(_mm256_add_epi32(v0, one), hm), wl);
    alignas(32) int o[32];  // texel offsets: rows 0 and 1 of c0, then of c1
    _mm256_store_si256((__m256i*)o, _mm256_add_epi32(r0, c0));
    _mm256_store_si256((__m256i*)(o + 8), _mm256_add_epi32(r1, c0));
    _mm256_store_si256((__m256i*)(o + 16), _mm256_add_epi32(r0, c1));
    _mm256_store_si256((__m256i*)(o + 24), _mm256_add_epi32(r1, c1));
    const bool pairs = _mm256_testz_si256(_mm256_cmpeq_epi32(c1, zero), _mm256_set1_epi32(-1));
    __asm__("" ::"m"(o) : "memory");  // as in spanFast: a load per offset
    const __m256i fv = _mm256_and_si256(vf, _mm256_set1_epi32(15));
    const __m256i wv0 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fv, 8), fv), _mm256_set1_epi32(16));
    __m256i lo, hi;
    spanBilinear8(tex->texels, o, o + 8, o + 16, o + 24, pairs, false, _mm256_or_si256(wv0, _mm256_slli_epi32(wv0, 16)),
                  spanWeightPair(_mm256_and_si256(uf, _mm256_set1_epi32(15))), &lo, &hi);

    if (Col == kColTexIter) {
      const __m256i ir = spanColourByte8(
          _mm256_add_ps(_mm256_set1_ps(s->p[kParR]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParR]), fi)));
      const __m256i ig = spanColourByte8(
          _mm256_add_ps(_mm256_set1_ps(s->p[kParG]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParG]), fi)));
      const __m256i ib = spanColourByte8(
          _mm256_add_ps(_mm256_set1_ps(s->p[kParB]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParB]), fi)));
      const __m256i ic = _mm256_or_si256(ib, _mm256_or_si256(_mm256_slli_epi32(ig, 8), _mm256_slli_epi32(ir, 16)));
      const __m256i one16 = _mm256_set1_epi16(1);
      lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, _mm256_add_epi16(_mm256_unpacklo_epi8(ic, zero), one16)), 8);
      hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, _mm256_add_epi16(_mm256_unpackhi_epi8(ic, zero), one16)), 8);
    } else {
      const FxU32 cons = dw->constantArgb;
      const __m256i c = _mm256_set1_epi64x((long long)((uint64_t)(((cons >> 16) & 0xFF) + 1) << 32 |
                                                       (uint64_t)(((cons >> 8) & 0xFF) + 1) << 16 | ((cons & 0xFF) + 1)));
      lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, c), 8);
      hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, c), 8);
    }

    // spanFast's dither and packing: pixels 0, 1 | 4, 5 in lo, 2, 3 | 6, 7 in hi.
    const __m256i kTop = _mm256_set_epi16(8192, 8192, 16384, 8192, 8192, 8192, 16384, 8192, 8192, 8192, 16384, 8192,
                                          8192, 8192, 16384, 8192);
    __m256i cq[2] = {lo, hi};
    for (int h = 0; h < 2; h++) {
      const __m256i v = cq[h];
      const __m256i t = _mm256_mulhi_epu16(v, kTop);
      __m256i f = t;
      if (!dw->ditherOff) {
        const int* const m = kDitherRows[s->y & 3];
        const short d0 = (short)m[(s->x0 + 2 * h) & 3], d1 = (short)m[(s->x0 + 2 * h + 1) & 3];
        const __m256i dith = _mm256_set_epi16(d1, d1, d1, d1, d0, d0, d0, d0, d1, d1, d1, d1, d0, d0, d0, d0);
        const __m256i two = _mm256_set_epi16(2, 2, 4, 2, 2, 2, 4, 2, 2, 2, 4, 2, 2, 2, 4, 2);
        const __m256i low = _mm256_set_epi16(512, 512, 1024, 512, 512, 512, 1024, 512, 512, 512, 1024, 512, 512, 512,
                                             1024, 512);
        const __m256i back = _mm256_set_epi16(8, 8, 4, 8, 8, 8, 4, 8, 8, 8, 4, 8, 8, 8, 4, 8);
        const __m256i rep = _mm256_set_epi16(2048, 2048, 1024, 2048, 2048, 2048, 1024, 2048, 2048, 2048, 1024, 2048,
                                             2048, 2048, 1024, 2048);
        const __m256i dd = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(v, two), _mm256_srli_epi16(v, 4)),
                             _mm256_add_epi16(_mm256_mulhi_epu16(v, low), dith)),
            4);
        const __m256i e = _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_mullo_epi16(t, back), _mm256_mulhi_epu16(v, rep)), v);
        f = _mm256_blendv_epi8(dd, t, e);
      }
      const __m256i m = _mm256_madd_epi16(f, _mm256_set_epi16(0, 2048, 32, 1, 0, 2048, 32, 1, 0, 2048, 32, 1, 0, 2048, 32, 1));
      cq[h] = _mm256_add_epi32(m, _mm256_srli_epi64(m, 32));
    }
    __m256i px = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(cq[0]), _mm256_castsi256_ps(cq[1]), _MM_SHUFFLE(2, 0, 2, 0)));
    px = _mm256_packus_epi32(px, px);
    const __m128i out = _mm256_castsi256_si128(_mm256_permute4x64_epi64(px, 0x08));
    const __m128i old = _mm_loadu_si128((const __m128i*)(row + i));
    _mm_storeu_si128((__m128i*)(row + i), _mm_blendv_epi8(old, out, keep));
  }
}

#endif
