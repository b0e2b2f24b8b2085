// Lanes: what the lane loop (lane_loop.h) works on at once, a general
// register's worth of bytes, and how it moves them between memory and
// registers.
//
// Where the CPU loads and stores an unaligned lane cheaply, a lane moves as
// it lies. Elsewhere (kAligned) it moves through the slots that hold it:
// a slot is a lane of memory at an address that is a multiple of a lane, and
// the lanes of a run are joined from, and merged into, consecutive slots by
// shifts. A slot never crosses a page, so touching the whole of one that
// holds a byte the caller may touch cannot fault; but it reaches past the
// bytes asked for:
// - LaneReader reads the slots that hold its lanes and the slot after the
//   last: up to a lane less one byte before the first lane and a lane past
//   the last.
// - LaneWriter reads the slot that holds its first byte and writes the bytes
//   before that byte back unchanged, and after its last lane writes the slot
//   that holds what spills past it, with scratch up to a lane past its end.
// - loadLane reads the slots that hold its lane: up to a lane less one byte
//   before it and after it.
// Each takes its choice as a template argument, which the kernel file's
// lanes decide (lane_loop.h), so that the tests hold both ways to the same
// bytes on any CPU.
//
// The lane kernels built with instruction-set flags of their own include this
// file too, so, as with window_loop.h, everything here is in an unnamed
// namespace and calls nothing of the standard library: each kernel's object
// keeps a copy of its own, which the linker never shares with another.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace script_parser::line_kernels::lanes {
// NOLINTNEXTLINE(cert-dcl59-cpp): a copy for each kernel file is the point
namespace {

// As wide as the CPU's general registers: wider lanes on a 32-bit CPU would
// cost more than they save.
using Lane = std::uintptr_t;
inline constexpr std::size_t kLaneBytes = sizeof(Lane);

// Returns the lane in the slot at `slot`.
inline Lane loadSlot(const char* slot) {
  Lane lane = 0;
  __builtin_memcpy(&lane, __builtin_assume_aligned(slot, kLaneBytes), kLaneBytes);
  return lane;
}

// Writes `lane` to the slot at `slot`.
inline void storeSlot(char* slot, Lane lane) {
  __builtin_memcpy(__builtin_assume_aligned(slot, kLaneBytes), &lane, kLaneBytes);
}

// How far `at` lies into the slot that holds it, in bits.
inline std::size_t bitsIntoSlot(const char* at) {
  return 8 * (reinterpret_cast<std::uintptr_t>(at) % kLaneBytes);
}

// Returns `lane` moved `bits` (less than a lane) toward where its last byte
// lies in memory, the bytes it leaves zeros; and the other way.
inline Lane towardEnd(Lane lane, std::size_t bits) {
  return std::endian::native == std::endian::little ? lane << bits : lane >> bits;
}
inline Lane towardStart(Lane lane, std::size_t bits) {
  return std::endian::native == std::endian::little ? lane >> bits : lane << bits;
}

// Returns the mask of a slot's first `bits` / 8 bytes.
inline Lane bytesBefore(std::size_t bits) {
  return std::endian::native == std::endian::little ? (Lane{1} << bits) - 1 : ~(~Lane{0} >> bits);
}

// Returns the lane `shift` / 8 bytes into the slot `low`, the rest from the
// slot after it, `high` (unused when shift is 0).
inline Lane joinSlots(Lane low, Lane high, std::size_t shift) {
  return towardStart(low, shift) | towardEnd(towardEnd(high, 1), 8 * kLaneBytes - 1 - shift);
}

// Returns the lane at `from`.
template <bool kAligned>
Lane loadLane(const char* from) {
  if constexpr (kAligned) {
    const std::size_t shift = bitsIntoSlot(from);
    const char* const slot = from - shift / 8;
    const char* const next = shift == 0 ? slot : slot + kLaneBytes;
    return joinSlots(loadSlot(slot), loadSlot(next), shift);
  } else {
    Lane lane = 0;
    __builtin_memcpy(&lane, from, kLaneBytes);
    return lane;
  }
}

// The lanes from a byte on, read in order: the one at offset 0, then each
// a lane further. (Offsets keep the plain way's registers: a pointer of its
// own would take one more on 32-bit CPUs, which have few.)
template <bool kAligned>
class LaneReader {
 public:
  explicit LaneReader(const char* from) : from_(from) {
    if constexpr (kAligned) {
      shift_ = bitsIntoSlot(from);
      from_ = from - shift_ / 8;
      low_ = loadSlot(from_);
    }
  }

  // Returns the lane at `offset`, the next in order.
  Lane at(std::size_t offset) {
    if constexpr (kAligned) {
      const Lane high = loadSlot(from_ + offset + kLaneBytes);
      const Lane lane = joinSlots(low_, high, shift_);
      low_ = high;
      return lane;
    } else {
      return loadLane<false>(from_ + offset);
    }
  }

 private:
  const char* from_;  // the first lane, or with slots its slot
  std::size_t shift_ = 0;
  Lane low_ = 0;  // with slots, the slot that holds the next lane
};

// Writes lanes from a byte on, in order: at offset 0, then each a lane
// further, then finish().
template <bool kAligned>
class LaneWriter {
 public:
  explicit LaneWriter(char* to) : to_(to) {
    if constexpr (kAligned) {
      shift_ = bitsIntoSlot(to);
      to_ = to - shift_ / 8;
      carry_ = loadSlot(to_) & bytesBefore(shift_);
    }
  }

  // Writes `lane` at `offset`, the next in order.
  void put(std::size_t offset, Lane lane) {
    if constexpr (kAligned) {
      storeSlot(to_ + offset, carry_ | towardEnd(lane, shift_));
      carry_ = towardStart(towardStart(lane, 1), 8 * kLaneBytes - 1 - shift_);
    } else {
      __builtin_memcpy(to_ + offset, &lane, kLaneBytes);
    }
  }

  // Writes what the lanes up to `end`, the offset after the last, left over.
  void finish(std::size_t end) {
    if constexpr (kAligned) storeSlot(to_ + end, carry_);
  }

 private:
  char* to_;  // the first lane's place, or with slots its slot
  std::size_t shift_ = 0;
  Lane carry_ = 0;  // with slots, the bytes so far of the next slot
};

}  // namespace
}  // namespace script_parser::line_kernels::lanes
