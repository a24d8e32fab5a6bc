#ifndef PAGITOR_BASE_BYTE_SCAN_H_
#define PAGITOR_BASE_BYTE_SCAN_H_

// The one way bytes are scanned: for the first byte of a small set, sixteen
// bytes at a time where the processor compares them at once. The listing
// looks for the bytes that end a statement, the printer channel for control
// bytes, the printer device for carriage returns (copying as it goes), the
// file layer for the end byte.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagitor {

/// The bytes a scan stops at: the |count| first of |values| and, when
/// |below| is not 0, every byte below |below|.
struct StopBytes {
  std::array<std::uint8_t, 3> values{};
  std::size_t count = 0;
  std::uint8_t below = 0;

  /// Whether the scan stops at |byte|.
  constexpr bool contains(std::uint8_t byte) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (values[i] == byte) return true;
    }
    return byte < below;
  }
};

namespace byte_scan {

/// What a scan does with the bytes it passes: nothing, or copy them.
enum class Pass { kLook, kCopy };

/// Every byte's answer to kStops.contains(), looked up.
template <StopBytes kStops>
inline constexpr std::array<bool, 256> kTable = [] {
  std::array<bool, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = kStops.contains(static_cast<std::uint8_t>(b));
  }
  return table;
}();

#if defined(__SSE2__)
/// The lanes of |block| that hold a stop, all ones, the others zero.
template <StopBytes kStops>
[[gnu::always_inline]] inline __m128i stopLanesOf(__m128i block) {
  __m128i hit = _mm_setzero_si128();
  for (std::size_t i = 0; i < kStops.count; ++i) {
    const __m128i value = _mm_set1_epi8(static_cast<char>(kStops.values[i]));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, value));
  }
  if constexpr (kStops.below != 0) {
    // A byte below the bound is the smaller of itself and the bound less one.
    const __m128i last = _mm_set1_epi8(static_cast<char>(kStops.below - 1));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(block, last), block));
  }
  return hit;
}

/// The lane mask of the stops among the bytes of |block|.
template <StopBytes kStops>
[[gnu::always_inline]] inline unsigned stopsIn(__m128i block) {
  return static_cast<unsigned>(_mm_movemask_epi8(stopLanesOf<kStops>(block)));
}

/// Whether any of the 64 bytes at |from| is a stop.
template <StopBytes kStops>
[[gnu::always_inline]] inline bool anyStopAmong64(const std::uint8_t* from) {
  const auto lanes = [from](std::size_t at) {
    return stopLanesOf<kStops>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  };
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(lanes(0), lanes(16)), _mm_or_si128(lanes(32), lanes(48)));
  return _mm_movemask_epi8(hit) != 0;
}

/// |Width| (16, 8 or 4) bytes from |from| in the low lanes of a block,
/// copied to |to| when |kPass| says so.
template <std::size_t kWidth, Pass kPass>
[[gnu::always_inline]] inline __m128i take(const std::uint8_t* from, std::uint8_t* to) {
  __m128i block;
  if constexpr (kWidth == 16) {
    block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    if constexpr (kPass == Pass::kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
  } else if constexpr (kWidth == 8) {
    block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    if constexpr (kPass == Pass::kCopy) _mm_storel_epi64(reinterpret_cast<__m128i*>(to), block);
  } else {
    std::uint32_t word;
    std::memcpy(&word, from, sizeof word);
    if constexpr (kPass == Pass::kCopy) std::memcpy(to, &word, sizeof word);
    block = _mm_cvtsi32_si128(static_cast<int>(word));
  }
  return block;
}

/// The lane mask of the stops among the |kWidth| bytes at |from| (copied
/// to |to| when |kPass| says so).
template <StopBytes kStops, std::size_t kWidth, Pass kPass>
[[gnu::always_inline]] inline unsigned stopsAmong(const std::uint8_t* from, std::uint8_t* to) {
  constexpr unsigned kLanes = kWidth == 16 ? 0xffffu : (1u << kWidth) - 1;
  return stopsIn<kStops>(take<kWidth, kPass>(from, to)) & kLanes;
}
#endif

/// Offers |atStop| the stops of the lane mask |hit|, lane 0 standing at
/// |offset|, in order; true, with the index in |found|, when it takes one.
template <class AtStop>
[[gnu::always_inline]] inline bool offer(unsigned hit, std::size_t offset, AtStop& atStop,
                                         std::size_t& found) {
  for (; hit != 0; hit &= hit - 1) {
    const std::size_t at = offset + static_cast<std::size_t>(std::countr_zero(hit));
    if (atStop(at)) {
      found = at;
      return true;
    }
  }
  return false;
}

/// Offers |atStop| the index of each stop among the |size| bytes at |from|,
/// in order, until it takes one; that index, or |size|. The bytes before
/// it are copied to |to| when |kPass| says so, and those after it may be.
/// Reads and writes nothing outside the |size| bytes: the last block of a
/// scan overlaps the one before it instead, its lanes already scanned left
/// out.
template <StopBytes kStops, Pass kPass, class AtStop>
[[gnu::always_inline]] inline std::size_t scan(const std::uint8_t* from, std::uint8_t* to,
                                               std::size_t size, AtStop& atStop) {
  std::size_t found = size;
#if defined(__SSE2__)
  // Two blocks of kWidth, the first and the last, which overlap.
  const auto scanTwo = [&]<std::size_t kWidth>() {
    if (offer(stopsAmong<kStops, kWidth, kPass>(from, to), 0, atStop, found)) return found;
    const std::size_t tail = size - kWidth;
    const unsigned unscanned = ~0u << (kWidth - tail);
    offer(stopsAmong<kStops, kWidth, kPass>(from + tail, to + tail) & unscanned, tail, atStop,
          found);
    return found;
  };
  if (size >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
      if (offer(stopsAmong<kStops, 16, kPass>(from + i, to + i), i, atStop, found)) return found;
    }
    if (i == size) return size;
    const std::size_t tail = size - 16;
    const unsigned unscanned = ~0u << (i - tail);
    offer(stopsAmong<kStops, 16, kPass>(from + tail, to + tail) & unscanned, tail, atStop, found);
    return found;
  }
  if (size >= 8) return scanTwo.template operator()<8>();
  if (size >= 4) return scanTwo.template operator()<4>();
#endif
  for (std::size_t i = 0; i < size; ++i) {
    if constexpr (kPass == Pass::kCopy) to[i] = from[i];
    if (kTable<kStops>[from[i]] && atStop(i)) return i;
  }
  return size;
}

/// Takes the first stop offered.
inline constexpr auto kFirstStop = [](std::size_t) { return true; };

}  // namespace byte_scan

/// The index of the first byte of |bytes| that kStops holds, or its size.
template <StopBytes kStops>
[[gnu::always_inline]] inline std::size_t findStop(std::span<const std::uint8_t> bytes) {
  // Nothing is written: |to| only stands beside |from|.
  auto* unused = const_cast<std::uint8_t*>(bytes.data());
  auto first = byte_scan::kFirstStop;
  return byte_scan::scan<kStops, byte_scan::Pass::kLook>(bytes.data(), unused, bytes.size(), first);
}

/// findStop() for long runs where a stop is rare: 64 bytes at a time are
/// passed over while none of them is a stop; the C library's search, which
/// takes the widest blocks this processor has, where the stop is one byte.
template <StopBytes kStops>
inline std::size_t findRareStop(std::span<const std::uint8_t> bytes) {
  if constexpr (kStops.count == 1 && kStops.below == 0) {
    const void* found = std::memchr(bytes.data(), kStops.values[0], bytes.size());
    return found == nullptr
               ? bytes.size()
               : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
  }
  std::size_t passed = 0;
#if defined(__SSE2__)
  while (passed + 64 <= bytes.size() && !byte_scan::anyStopAmong64<kStops>(bytes.data() + passed)) {
    passed += 64;
  }
#endif
  return passed + findStop<kStops>(bytes.subspan(passed));
}

/// findStop() over the bytes of a text.
template <StopBytes kStops>
[[gnu::always_inline]] inline std::size_t findStop(std::string_view bytes) {
  return findStop<kStops>(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

/// The index of the first byte of |bytes| that kStops holds and |takes|
/// takes, or the size: each byte kStops holds is offered to |takes| in
/// order (a bool function of its index) until it takes one.
template <StopBytes kStops, class Takes>
[[gnu::always_inline]] inline std::size_t findStopWhere(std::span<const std::uint8_t> bytes,
                                                        Takes takes) {
  auto* unused = const_cast<std::uint8_t*>(bytes.data());
  return byte_scan::scan<kStops, byte_scan::Pass::kLook>(bytes.data(), unused, bytes.size(), takes);
}

/// findStopWhere() that also copies the bytes before the stop taken to
/// |to|, which has room for all of |bytes|; the bytes from that stop on may
/// be copied too.
template <StopBytes kStops, class Takes>
[[gnu::always_inline]] inline std::size_t copyUntilStopWhere(std::span<const std::uint8_t> bytes,
                                                             char* to, Takes takes) {
  return byte_scan::scan<kStops, byte_scan::Pass::kCopy>(
      bytes.data(), reinterpret_cast<std::uint8_t*>(to), bytes.size(), takes);
}

/// findStop() that also copies the bytes before the stop to |to|, which
/// has room for all of |bytes|; the bytes from the stop on may be copied too.
template <StopBytes kStops>
[[gnu::always_inline]] inline std::size_t copyUntilStop(std::string_view bytes, char* to) {
  return copyUntilStopWhere<kStops>(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), to,
      byte_scan::kFirstStop);
}

/// Copies |bytes| to |to|, which has room for them: the scan of a set that
/// stops nowhere.
[[gnu::always_inline]] inline void copyBytes(std::string_view bytes, char* to) {
  constexpr StopBytes kNothing{};
  copyUntilStop<kNothing>(bytes, to);
}

}  // namespace pagitor

#endif  // PAGITOR_BASE_BYTE_SCAN_H_
