#include "Es/Crc32.h"

#include <array>
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#define ES_CRC_X86 1
#include <immintrin.h>
// Win64 GCC may spill 256- and 512-bit values with aligned moves to a stack
// that is only 16-byte aligned (only some distributions patch this), so the
// wide paths stay off there.
#if !defined(_WIN32)
#define ES_CRC_AVX512 1
#define ES_CRC_AVX2 1
#endif
#endif

namespace {

constexpr uint32_t kPoly = 0x04C11DB7u;

// x^n mod P, as a 32-bit remainder.
constexpr uint32_t XPowMod(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) r = (r << 1) ^ ((r & 0x80000000u) ? kPoly : 0u);
  return r;
}

// floor(x^64 / P): the Barrett multiplier, 33 bits.
constexpr uint64_t BarrettMu() {
  const uint64_t p33 = (uint64_t{1} << 32) | kPoly;
  uint64_t rem = uint64_t{1} << 32;  // bit 32 stands for the current top term
  uint64_t q = 0;
  for (int k = 32; k >= 0; --k) {
    if (rem >> 32) {
      q |= uint64_t{1} << k;
      rem ^= p33;
    }
    rem <<= 1;
  }
  return q;
}

// t[k][b]: register contribution of byte b followed by k zero bytes.
using Tables = std::array<std::array<uint32_t, 256>, 16>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r << 1) ^ ((r & 0x80000000u) ? kPoly : 0u);
    t[0][i] = r;
  }
  for (size_t k = 1; k < t.size(); ++k)
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  return t;
}

constexpr Tables kTables = MakeTables();

inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Slicing-by-16: one 16-byte block per step, each byte through the table
// that accounts for the bytes after it.
uint32_t UpdatePortable(uint32_t r, const uint8_t* p, size_t n) {
  const auto& t = kTables;
  for (; n >= 16; p += 16, n -= 16) {
    const uint32_t w0 = LoadBe32(p) ^ r;
    const uint32_t w1 = LoadBe32(p + 4);
    const uint32_t w2 = LoadBe32(p + 8);
    const uint32_t w3 = LoadBe32(p + 12);
    r = t[15][w0 >> 24] ^ t[14][(w0 >> 16) & 0xFF] ^ t[13][(w0 >> 8) & 0xFF] ^ t[12][w0 & 0xFF] ^ t[11][w1 >> 24] ^
        t[10][(w1 >> 16) & 0xFF] ^ t[9][(w1 >> 8) & 0xFF] ^ t[8][w1 & 0xFF] ^ t[7][w2 >> 24] ^ t[6][(w2 >> 16) & 0xFF] ^
        t[5][(w2 >> 8) & 0xFF] ^ t[4][w2 & 0xFF] ^ t[3][w3 >> 24] ^ t[2][(w3 >> 16) & 0xFF] ^ t[1][(w3 >> 8) & 0xFF] ^
        t[0][w3 & 0xFF];
  }
  for (; n > 0; ++p, --n) r = (r << 8) ^ t[0][(r >> 24) ^ *p];
  return r;
}

#if defined(ES_CRC_X86)

// Carry-less folding. A 16-byte block is byte-swapped so that integer bit i
// is the coefficient of x^i; the register after the whole run is
// (sum of blocks at their positions) * x^32 mod P, with the incoming register
// XOR-ed into the first four bytes. Moving a block d bits forward multiplies
// its high half by x^(d+64) mod P and its low half by x^d mod P.

#define ES_CRC_CLMUL __attribute__((target("pclmul,sse4.1")))

constexpr uint64_t kMu = BarrettMu();
constexpr uint64_t kPoly33 = (uint64_t{1} << 32) | kPoly;

template <unsigned D>
ES_CRC_CLMUL inline __m128i FoldConst() {
  constexpr uint32_t high = XPowMod(D + 64);
  constexpr uint32_t low = XPowMod(D);
  return _mm_set_epi64x(high, low);
}

ES_CRC_CLMUL inline __m128i ByteSwapMask() {
  return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

ES_CRC_CLMUL inline __m128i Fold(__m128i acc, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11));
}

ES_CRC_CLMUL inline __m128i LoadBlock(const uint8_t* p, __m128i swap) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
}

// Register for a 128-bit remainder x: x * x^32 mod P.
ES_CRC_CLMUL inline uint32_t Reduce128(__m128i x) {
  constexpr uint32_t k96 = XPowMod(96);
  constexpr uint32_t k64 = XPowMod(64);
  const __m128i k = _mm_set_epi64x(k64, k96);
  // high * x^96 + low * x^32: fits in 96 bits.
  const __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x01), _mm_slli_si128(_mm_move_epi64(x), 4));
  // Top 32 of those 96 bits moved down by x^64: 64 bits left.
  const __m128i s = _mm_xor_si128(_mm_clmulepi64_si128(t, k, 0x11), _mm_move_epi64(t));
  // Barrett: q = floor(s / P) exactly, remainder = low 32 bits of s ^ q*P.
  const __m128i b = _mm_set_epi64x(static_cast<long long>(kPoly33), static_cast<long long>(kMu));
  const __m128i q = _mm_srli_epi64(_mm_clmulepi64_si128(_mm_srli_epi64(s, 32), b, 0x00), 32);
  const __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(q, b, 0x10), s);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(r));
}

// Folds the remaining whole blocks into x, reduces, and hands the last
// partial block to the tables.
ES_CRC_CLMUL inline uint32_t FinishClMul(__m128i x, const uint8_t* p, size_t n, __m128i swap) {
  const __m128i k128 = FoldConst<128>();
  for (; n >= 16; p += 16, n -= 16) x = _mm_xor_si128(Fold(x, k128), LoadBlock(p, swap));
  return UpdatePortable(Reduce128(x), p, n);
}

// The hardware prefetcher stops at 4 KiB page ends; asking for lines a few
// KiB ahead (into L2, measured better than L1) keeps memory busy across them.
constexpr size_t kPrefetchAhead = 4096;

// Eight independent accumulators, one 128-byte step apart, hide the
// multiply latency.
struct Acc8 {
  __m128i a0, a1, a2, a3, a4, a5, a6, a7;
};

ES_CRC_CLMUL inline void Fold128Bytes(Acc8& s, __m128i k, const uint8_t* p, __m128i swap) {
  s.a0 = _mm_xor_si128(Fold(s.a0, k), LoadBlock(p, swap));
  s.a1 = _mm_xor_si128(Fold(s.a1, k), LoadBlock(p + 16, swap));
  s.a2 = _mm_xor_si128(Fold(s.a2, k), LoadBlock(p + 32, swap));
  s.a3 = _mm_xor_si128(Fold(s.a3, k), LoadBlock(p + 48, swap));
  s.a4 = _mm_xor_si128(Fold(s.a4, k), LoadBlock(p + 64, swap));
  s.a5 = _mm_xor_si128(Fold(s.a5, k), LoadBlock(p + 80, swap));
  s.a6 = _mm_xor_si128(Fold(s.a6, k), LoadBlock(p + 96, swap));
  s.a7 = _mm_xor_si128(Fold(s.a7, k), LoadBlock(p + 112, swap));
}

ES_CRC_CLMUL uint32_t UpdateClMul(uint32_t r, const uint8_t* p, size_t n) {
  // Below this the fixed reduction cost beats the tables.
  if (n < 32) return UpdatePortable(r, p, n);
  const __m128i swap = ByteSwapMask();
  const __m128i init = _mm_set_epi32(static_cast<int>(r), 0, 0, 0);
  if (n < 128) {
    const __m128i x = _mm_xor_si128(LoadBlock(p, swap), init);
    return FinishClMul(x, p + 16, n - 16, swap);
  }
  Acc8 s{_mm_xor_si128(LoadBlock(p, swap), init),
         LoadBlock(p + 16, swap),
         LoadBlock(p + 32, swap),
         LoadBlock(p + 48, swap),
         LoadBlock(p + 64, swap),
         LoadBlock(p + 80, swap),
         LoadBlock(p + 96, swap),
         LoadBlock(p + 112, swap)};
  p += 128;
  n -= 128;
  const __m128i k1024 = FoldConst<1024>();
  for (; n >= kPrefetchAhead + 128; p += 128, n -= 128) {
    const char* ahead = reinterpret_cast<const char*>(p) + kPrefetchAhead;
    _mm_prefetch(ahead, _MM_HINT_T1);
    _mm_prefetch(ahead + 64, _MM_HINT_T1);
    Fold128Bytes(s, k1024, p, swap);
  }
  for (; n >= 128; p += 128, n -= 128) Fold128Bytes(s, k1024, p, swap);
  // Each accumulator moved to the position of the last one.
  __m128i x = _mm_xor_si128(s.a7, Fold(s.a6, FoldConst<128>()));
  x = _mm_xor_si128(x, _mm_xor_si128(Fold(s.a5, FoldConst<256>()), Fold(s.a4, FoldConst<384>())));
  x = _mm_xor_si128(x, _mm_xor_si128(Fold(s.a3, FoldConst<512>()), Fold(s.a2, FoldConst<640>())));
  x = _mm_xor_si128(x, _mm_xor_si128(Fold(s.a1, FoldConst<768>()), Fold(s.a0, FoldConst<896>())));
  return FinishClMul(x, p, n, swap);
}

bool CpuHasClMul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#endif  // ES_CRC_X86

#if defined(ES_CRC_AVX512)

#define ES_CRC_512 __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1")))

// The same constants in all four lanes. (Built with set, not broadcast:
// GCC 12 warns about the broadcast's undefined input.)
template <unsigned D>
ES_CRC_512 inline __m512i FoldConst512() {
  constexpr long long high = XPowMod(D + 64);
  constexpr long long low = XPowMod(D);
  return _mm512_set4_epi64(high, low, high, low);
}

// acc moved forward by the distance in k, XOR data.
ES_CRC_512 inline __m512i Fold512(__m512i acc, __m512i k, __m512i data) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(acc, k, 0x00), _mm512_clmulepi64_epi128(acc, k, 0x11), data,
                                   0x96);
}

ES_CRC_512 inline __m512i Load512(const uint8_t* p, __m512i swap) {
  return _mm512_shuffle_epi8(_mm512_loadu_si512(p), swap);
}

// One 256-byte step of the main loop.
ES_CRC_512 inline void Fold256(__m512i& a0, __m512i& a1, __m512i& a2, __m512i& a3, __m512i k, const uint8_t* p,
                               __m512i swap) {
  a0 = Fold512(a0, k, Load512(p, swap));
  a1 = Fold512(a1, k, Load512(p + 64, swap));
  a2 = Fold512(a2, k, Load512(p + 128, swap));
  a3 = Fold512(a3, k, Load512(p + 192, swap));
}

// Consumes data faster, so looks further ahead.
constexpr size_t kPrefetchAhead512 = 8192;

ES_CRC_512 uint32_t UpdateClMul512(uint32_t r, const uint8_t* p, size_t n) {
  if (n < 512) return UpdateClMul(r, p, n);
  const __m128i swap = ByteSwapMask();
  const __m512i swap512 =
      _mm512_set4_epi64(0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F);
  // Four 512-bit accumulators, each four independent 128-bit lanes.
  __m512i a0 = _mm512_xor_si512(Load512(p, swap512),
                                _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<int>(r), 0, 0, 0));
  __m512i a1 = Load512(p + 64, swap512);
  __m512i a2 = Load512(p + 128, swap512);
  __m512i a3 = Load512(p + 192, swap512);
  p += 256;
  n -= 256;
  const __m512i k2048 = FoldConst512<2048>();
  for (; n >= kPrefetchAhead512 + 256; p += 256, n -= 256) {
    const char* ahead = reinterpret_cast<const char*>(p) + kPrefetchAhead512;
    _mm_prefetch(ahead, _MM_HINT_T1);
    _mm_prefetch(ahead + 64, _MM_HINT_T1);
    _mm_prefetch(ahead + 128, _MM_HINT_T1);
    _mm_prefetch(ahead + 192, _MM_HINT_T1);
    Fold256(a0, a1, a2, a3, k2048, p, swap512);
  }
  for (; n >= 256; p += 256, n -= 256) Fold256(a0, a1, a2, a3, k2048, p, swap512);
  __m512i x = Fold512(a2, FoldConst512<512>(), a3);
  x = Fold512(a1, FoldConst512<1024>(), x);
  x = Fold512(a0, FoldConst512<1536>(), x);
  const __m512i k512 = FoldConst512<512>();
  for (; n >= 64; p += 64, n -= 64) x = Fold512(x, k512, Load512(p, swap512));
  // Lane j (block j of the last 64 bytes) moves forward (3 - j) blocks.
  constexpr long long k1h = XPowMod(128 + 64), k1l = XPowMod(128);
  constexpr long long k2h = XPowMod(256 + 64), k2l = XPowMod(256);
  constexpr long long k3h = XPowMod(384 + 64), k3l = XPowMod(384);
  const __m512i m = _mm512_set_epi64(0, 0, k1h, k1l, k2h, k2l, k3h, k3l);
  const __m512i f = Fold512(x, m, _mm512_setzero_si512());
  // Zero-masked extracts: the plain ones trip GCC 12's uninitialised warning.
  __m128i y = _mm_xor_si128(_mm512_maskz_extracti32x4_epi32(0xF, f, 0), _mm512_maskz_extracti32x4_epi32(0xF, f, 1));
  y = _mm_xor_si128(
      y, _mm_xor_si128(_mm512_maskz_extracti32x4_epi32(0xF, f, 2), _mm512_maskz_extracti32x4_epi32(0xF, x, 3)));
  // GCC does not add this itself under a target attribute; without it the
  // caller's SSE code would pay for the dirty upper halves.
  _mm256_zeroupper();
  return FinishClMul(y, p, n, swap);
}

bool CpuHasClMul512() {
  __builtin_cpu_init();
  return CpuHasClMul() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
}

#endif  // ES_CRC_AVX512

#if defined(ES_CRC_AVX2)

// Processors with 256-bit carry-less multiply but no AVX-512 (AMD Zen 3):
// two 128-bit lanes an instruction.
#define ES_CRC_256 __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

template <unsigned D>
ES_CRC_256 inline __m256i FoldConst256() {
  constexpr long long high = XPowMod(D + 64);
  constexpr long long low = XPowMod(D);
  return _mm256_set_epi64x(high, low, high, low);
}

ES_CRC_256 inline __m256i Load256(const uint8_t* p, __m256i swap) {
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), swap);
}

ES_CRC_256 inline __m256i Fold256v(__m256i acc, __m256i k, __m256i data) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(acc, k, 0x00), _mm256_clmulepi64_epi128(acc, k, 0x11)),
                          data);
}

ES_CRC_256 uint32_t UpdateClMul256(uint32_t r, const uint8_t* p, size_t n) {
  if (n < 512) return UpdateClMul(r, p, n);
  const __m128i swap = ByteSwapMask();
  const __m256i swap256 = _mm256_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F);
  // Eight accumulators of two lanes: sixteen 16-byte blocks, 256 bytes a step.
  __m256i a[8];
  a[0] = _mm256_xor_si256(Load256(p, swap256), _mm256_set_epi32(0, 0, 0, 0, static_cast<int>(r), 0, 0, 0));
  for (int i = 1; i < 8; ++i) a[i] = Load256(p + 32 * i, swap256);
  p += 256;
  n -= 256;
  const __m256i k2048 = FoldConst256<2048>();
  for (; n >= kPrefetchAhead512 + 256; p += 256, n -= 256) {
    const char* ahead = reinterpret_cast<const char*>(p) + kPrefetchAhead512;
    for (int i = 0; i < 4; ++i) _mm_prefetch(ahead + 64 * i, _MM_HINT_T1);
    for (int i = 0; i < 8; ++i) a[i] = Fold256v(a[i], k2048, Load256(p + 32 * i, swap256));
  }
  for (; n >= 256; p += 256, n -= 256)
    for (int i = 0; i < 8; ++i) a[i] = Fold256v(a[i], k2048, Load256(p + 32 * i, swap256));
  // The sixteen blocks in order, each moved on to the next one's place.
  const __m128i k128 = FoldConst<128>();
  __m128i x = _mm256_castsi256_si128(a[0]);
  x = _mm_xor_si128(Fold(x, k128), _mm256_extracti128_si256(a[0], 1));
  for (int i = 1; i < 8; ++i) {
    x = _mm_xor_si128(Fold(x, k128), _mm256_castsi256_si128(a[i]));
    x = _mm_xor_si128(Fold(x, k128), _mm256_extracti128_si256(a[i], 1));
  }
  _mm256_zeroupper();
  return FinishClMul(x, p, n, swap);
}

bool CpuHasClMul256() {
  __builtin_cpu_init();
  return CpuHasClMul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
}

#endif  // ES_CRC_AVX2

bool Supported(Crc32Impl impl) {
  switch (impl) {
    case Crc32Impl::Auto:
    case Crc32Impl::Portable: return true;
    case Crc32Impl::ClMul:
#if defined(ES_CRC_X86)
      return CpuHasClMul();
#else
      return false;
#endif
    case Crc32Impl::ClMul512:
#if defined(ES_CRC_AVX512)
      return CpuHasClMul512();
#else
      return false;
#endif
    case Crc32Impl::ClMul256:
#if defined(ES_CRC_AVX2)
      return CpuHasClMul256();
#else
      return false;
#endif
  }
  return false;
}

Crc32Impl Best() {
  static const Crc32Impl best = Supported(Crc32Impl::ClMul512) ? Crc32Impl::ClMul512
                                : Supported(Crc32Impl::ClMul256) ? Crc32Impl::ClMul256
                                : Supported(Crc32Impl::ClMul)    ? Crc32Impl::ClMul
                                                                 : Crc32Impl::Portable;
  return best;
}

std::atomic<Crc32Impl> g_active{Crc32Impl::Auto};

Crc32Impl Active() {
  Crc32Impl impl = g_active.load(std::memory_order_relaxed);
  if (impl == Crc32Impl::Auto) {
    impl = Best();
    g_active.store(impl, std::memory_order_relaxed);
  }
  return impl;
}

}  // namespace

uint32_t Crc32Update(uint32_t state, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  switch (Active()) {
#if defined(ES_CRC_AVX512)
    case Crc32Impl::ClMul512: return UpdateClMul512(state, p, size);
#endif
#if defined(ES_CRC_AVX2)
    case Crc32Impl::ClMul256: return UpdateClMul256(state, p, size);
#endif
#if defined(ES_CRC_X86)
    case Crc32Impl::ClMul: return UpdateClMul(state, p, size);
#endif
    default: return UpdatePortable(state, p, size);
  }
}

uint32_t Crc32(const void* data, size_t size) { return ~Crc32Update(0xFFFFFFFFu, data, size); }

namespace {

// a * b mod P, most significant bit first.
uint32_t MulMod(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int bit = 31; bit >= 0; --bit) {
    r = (r << 1) ^ ((r & 0x80000000u) ? kPoly : 0u);
    if ((b >> bit) & 1) r ^= a;
  }
  return r;
}

}  // namespace

// The register is linear in what it held before: feeding n bytes from
// state s gives their register from 0 plus s * x^(8n) mod P.
uint32_t Crc32Concat(uint32_t firstState, uint32_t secondFromZero, uint64_t secondSize) {
  uint32_t shift = 1, square = XPowMod(8);  // x^(8 * 2^k)
  for (uint64_t n = secondSize; n; n >>= 1) {
    if (n & 1) shift = MulMod(shift, square);
    square = MulMod(square, square);
  }
  return secondFromZero ^ MulMod(firstState, shift);
}

bool Crc32SetImpl(Crc32Impl impl) {
  if (!Supported(impl)) return false;
  g_active.store(impl == Crc32Impl::Auto ? Best() : impl, std::memory_order_relaxed);
  return true;
}

Crc32Impl Crc32ActiveImpl() { return Active(); }
