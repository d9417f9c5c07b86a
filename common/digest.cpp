// Digests as upper-case hexadecimal texts. The three algorithms are computed here rather than
// through the system's cryptographic library: the client names its cache folders and key files by
// them at every start, and the system's library costs more to set up (its providers and settings,
// about five million instructions) than the rest of the first start together.
#include "common/digest.h"

#include <bit>
#include <cstring>
#include <utility>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// Says only that the compiler can build the SHA code; whether the processor can run it is asked at
// run time by HasShaInstructions.
#define QEV_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define QEV_SHA_INSTRUCTIONS 0
#endif

namespace qev::common {

namespace {

constexpr uint32_t Md5Constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// One row for each run of 16 rounds, its four shifts used in turn: round 17 takes row 1, column 1,
// a shift of 9.
constexpr int Md5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t Sha256Constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5,
    0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3,
    0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5,
    0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Putting the word together by shifts makes the result independent of the machine's byte order and
// of the pointer's alignment. The bytes are widened to unsigned first, so that the shift by 24
// cannot overflow an int.
uint32_t LoadLittle(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t LoadBig(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A state holds the running hash in `h`, starting from the algorithm's initial values. Digest
// relies on `h`, on BigEndian for the length field and the output, and on either Block or Blocks.
struct Md5 {
  static constexpr bool BigEndian = false;
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

  void Block(const unsigned char* p) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
      m[i] = LoadLittle(p + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    // Each run of 16 rounds reads all 16 message words once, in an order of its own given by `g`:
    // round 16 takes word (5 * 16 + 1) % 16 = 1, round 17 word 6.
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      switch (i / 16) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
      }
      // Computed before the variables move along, because it needs the old `a`. Below, `c` must
      // take the old `b` before the rotated sum is added to it.
      const uint32_t rotated = std::rotl(a + f + Md5Constants[i] + m[g], Md5Shifts[i / 16][i % 4]);
      a = d;
      d = c;
      c = b;
      b += rotated;
    }
    // Adding to the former state, rather than replacing it, chains this block to those before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
};

// SHA-1's 80 rounds in four runs of 20, with the message schedule kept as a ring of 16 words.
template <int First, int Last, class TMix>
inline void Sha1Rounds(uint32_t (&w)[16], uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                       uint32_t& e, uint32_t k, TMix mix) {
  for (int i = First; i < Last; ++i) {
    uint32_t word;
    if (i < 16) {
      word = w[i];
    } else {
      // The offsets are those of the words 3, 8, 14 and 16 rounds back, taken modulo 16: round 16
      // reads slots 13, 8, 2 and 0. The slot of the word 16 rounds back is then overwritten, as no
      // later round needs it.
      word = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
      w[i & 15] = word;
    }
    const uint32_t next = std::rotl(a, 5) + mix(b, c, d) + e + k + word;
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
  }
}

void Sha1BlocksPortable(uint32_t (&h)[5], const unsigned char* p, size_t blocks) {
  for (; blocks > 0; --blocks, p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
      w[i] = LoadBig(p + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // The four runs share the ring and the five variables, so they must follow one another in this
    // order. This mix takes each bit from `y` where `x` has a one and from `z` elsewhere.
    Sha1Rounds<0, 20>(w, a, b, c, d, e, 0x5a827999,
                      [](uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); });
    Sha1Rounds<20, 40>(w, a, b, c, d, e, 0x6ed9eba1,
                       [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; });
    // This mix is the majority of the three bits.
    Sha1Rounds<40, 60>(w, a, b, c, d, e, 0x8f1bbcdc,
                       [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); });
    Sha1Rounds<60, 80>(w, a, b, c, d, e, 0xca62c1d6,
                       [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; });
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
}

#if QEV_SHA_INSTRUCTIONS
// With the processor's SHA instructions (x86 since about 2016): four rounds an instruction, the
// message schedule four words at a time. About five times the portable loop's speed; a package's
// check digests its whole text at every load.
#define QEV_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// Four rounds of group `G` (of 20): the schedule's next four words, then the rounds, with E taken
// from the state four rounds before.
template <int G>
QEV_SHA_TARGET inline void Sha1Group(__m128i& abcd, __m128i& previous, __m128i (&w)[4]) {
  // The first four groups use the block's own 16 words. From group 4 on, the oldest vector of the
  // ring is replaced by the next four words, made from all four vectors: group 4 rewrites w[0]
  // from w[0] to w[3].
  if constexpr (G >= 4)
    w[G % 4] = _mm_sha1msg2_epu32(
        _mm_xor_si128(_mm_sha1msg1_epu32(w[G % 4], w[(G + 1) % 4]), w[(G + 2) % 4]),
        w[(G + 3) % 4]);
  // The instruction rotates the A word of `previous` by 30 and adds it to the top word of the
  // schedule. That is E here, since A moves down to E in four rounds.
  const __m128i e = _mm_sha1nexte_epu32(previous, w[G % 4]);
  previous = abcd;
  // The last operand picks the mix and constant for a run of 20 rounds, which is five groups:
  // group 7 covers rounds 28 to 31 and takes 7 / 5 = 1.
  abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
}

// Runs the groups 1 to 19 for the sequence 0 to 18. The comma fold keeps them in order, which they
// need, as each one changes the state and the ring for the next.
template <int... G>
QEV_SHA_TARGET inline void Sha1Groups(__m128i& abcd, __m128i& previous, __m128i (&w)[4],
                                      std::integer_sequence<int, G...>) {
  (Sha1Group<G + 1>(abcd, previous, w), ...);
}

QEV_SHA_TARGET void Sha1BlocksWithShaInstructions(uint32_t (&h)[5], const unsigned char* p,
                                                  size_t blocks) {
  // The words of a block are big-endian.
  const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // The SHA instructions expect A in the highest lane, while h[0] is loaded into the lowest; 0x1B
  // reverses the four words. E travels apart from them, in the top lane of its own vector.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abcdBefore = abcd, eBefore = e0;
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), order);
    __m128i previous = abcd;
    // Group 0 stands outside Sha1Groups because its E is the stored word itself, added as it is,
    // without the rotation that the later groups need.
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, w[0]), 0);
    Sha1Groups(abcd, previous, w, std::make_integer_sequence<int, 19>());
    // Does two things at once: it derives the final E from the state before the last group and
    // adds the E that the block began with, as the next line does for the other four words.
    e0 = _mm_sha1nexte_epu32(previous, eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
  h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// All three instruction sets named in QEV_SHA_TARGET have to be present, or the processor would
// stop at an unknown instruction. The answer is worked out once and kept.
bool HasShaInstructions() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
      return false;
    // These bits must be taken out now, since the next query overwrites the same four variables.
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
      return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
  }();
  return has;
}
#endif

struct Sha1 {
  static constexpr bool BigEndian = true;
  uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  bool portable = false;

  // Takes a whole run of blocks, so that the choice of code is made once for the run and the
  // vector state need not be stored and loaded again for each block.
  void Blocks(const unsigned char* p, size_t count) {
#if QEV_SHA_INSTRUCTIONS
    if (!portable && HasShaInstructions()) {
      Sha1BlocksWithShaInstructions(h, p, count);
      return;
    }
#endif
    Sha1BlocksPortable(h, p, count);
  }
};

struct Sha256State {
  static constexpr bool BigEndian = true;
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

  void Block(const unsigned char* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = LoadBig(p + 4 * i);
    // Unlike the SHA-1 ring, the schedule is expanded in full before the rounds start; each word
    // needs only words that come before it, the nearest two back.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
      const uint32_t choice = (e & f) ^ (~e & g);
      const uint32_t t1 = hh + s1 + choice + Sha256Constants[i] + w[i];
      const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
      const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      const uint32_t t2 = s0 + majority;
      // The variables move from the last to the first, so that each is read before it is
      // overwritten; t1 and t2 already hold all that is needed of the old values.
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }
};

// The whole blocks of the input, then the padded tail: a one bit, zeros, and the length in bits
// as 64 bits in the algorithm's byte order. The result is the state words in that order.
template <class State> void Blocks(State& state, const unsigned char* data, size_t count) {
  // Chosen at compile time: Sha1 offers Blocks and gets the run in one call, while Md5 and
  // Sha256State are fed block by block.
  if constexpr (requires { state.Blocks(data, count); }) {
    state.Blocks(data, count);
  } else {
    for (size_t i = 0; i < count; ++i)
      state.Block(data + 64 * i);
  }
}

// The state is taken by value, so every call starts afresh, and a caller can pass one with
// settings of its own, as Sha1HexPortable does.
template <class State> std::string Digest(std::string_view bytes, State state = State()) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // Rounded down to full blocks: of 100 bytes, 64 are hashed straight from the input and 36 go
  // through the tail.
  const size_t whole = bytes.size() / 64 * 64;
  Blocks(state, data, whole / 64);
  unsigned char tail[128] = {};
  const size_t rest = bytes.size() - whole;
  // An empty text may have a null data pointer, which memcpy must not be given even for a length
  // of 0.
  if (rest > 0)
    std::memcpy(tail, data + whole, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the length take 9 bytes. With 55 left over they just fill one block (55 + 9
  // = 64); with 56 a second block is needed.
  const size_t tailSize = rest < 56 ? 64 : 128;
  const uint64_t bits = uint64_t(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i) {
    // A text of 3 bytes has 24 bits: big-endian order puts the 24 in the last byte, tail[63],
    // little-endian order in tail[56].
    const int shift = State::BigEndian ? 56 - 8 * i : 8 * i;
    tail[tailSize - 8 + i] = static_cast<unsigned char>(bits >> shift);
  }
  Blocks(state, tail, tailSize / 64);
  std::string out;
  out.reserve(sizeof(state.h));
  for (uint32_t word : state.h) {
    for (int i = 0; i < 4; ++i) {
      const int shift = State::BigEndian ? 24 - 8 * i : 8 * i;
      out += static_cast<char>((word >> shift) & 0xff);
    }
  }
  return out;
}

} // namespace

std::string HexUpper(std::string_view bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Reading the bytes as unsigned keeps c >> 4 within 0 to 15; a negative char would index before
  // the digits.
  for (unsigned char c : bytes) {
    hex += Digits[c >> 4];
    hex += Digits[c & 15];
  }
  return hex;
}

std::string Md5Hex(std::string_view bytes) {
  return HexUpper(Digest<Md5>(bytes));
}
std::string Sha1Hex(std::string_view bytes) {
  return HexUpper(Digest<Sha1>(bytes));
}
// Gives the same text as Sha1Hex whichever code that one takes, so the two can be compared with
// each other.
std::string Sha1HexPortable(std::string_view bytes) {
  Sha1 portable;
  portable.portable = true;
  return HexUpper(Digest<Sha1>(bytes, portable));
}
std::string Sha256Hex(std::string_view bytes) {
  return HexUpper(Digest<Sha256State>(bytes));
}

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  const std::string raw = Digest<Sha256State>(bytes);
  // The raw digest is eight words of four bytes, exactly the 32 bytes copied here.
  std::memcpy(digest.data(), raw.data(), digest.size());
  return digest;
}

} // namespace qev::common
