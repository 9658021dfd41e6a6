// The loader's named limits: every size, count and depth that a file can claim
// is checked against one of these before it costs time or memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellix {

// The largest object number kept in the object table.
inline constexpr std::int64_t kMaxObjNum = 0x7FFFFF;

// Digit runs in an object header longer than this (leading zeros aside) are
// not a header: no such number fits the object table.
inline constexpr int kMaxHeaderDigits = 18;

// The /Prev chain of cross-reference sections examines at most this many objects.
inline constexpr int kMaxXrefChain = 32;

// Cross-reference sections the object locations are read from: a chain
// longer than this is not followed to its end, and the scan finds the objects.
inline constexpr int kMaxXrefSections = 1024;
// A cross-reference stream's field widths, in bytes.
inline constexpr std::int64_t kMaxXrefFieldWidth = 8;

// Object streams: stored data length, /N, member length.
inline constexpr std::int64_t kMaxObjStmData = 0x10000000;
inline constexpr std::int64_t kMaxObjStmCount = 100000;
inline constexpr std::int64_t kMaxMemberLen = 0x100000;
// A decode block is enlarged fourfold only while it is at most this size.
inline constexpr std::uint64_t kMaxObjStmRetryFrom = 0xFFFFFFF;

// Decoded object-stream data kept for one document, in bytes: the larger of
// this floor and kObjStmBytesPerInputByte times the file size. Past it,
// further object streams are not expanded.
inline constexpr std::uint64_t kObjStmDecodedFloor = 0x10000000;
inline constexpr std::uint64_t kObjStmBytesPerInputByte = 16;

// Dictionary walks of the object scan and the object reads of the page-tree
// walk each cost at most this many bytes per byte of input (plus a floor).
// Sane files use about one; only objects nested inside each other's
// dictionaries reach it, and it keeps such a file from costing quadratic time.
inline constexpr std::int64_t kWalkBytesPerInputByte = 16;
inline constexpr std::int64_t kWalkFloor = 1 << 20;

// Members taken from object streams, over the whole document: no more
// distinct numbers than this can survive the object index anyway.
inline constexpr std::int64_t kMaxMembers = kMaxObjNum + 1;

// Entries in the object list: positions in it are 32-bit.
inline constexpr std::size_t kMaxEntries = 0x7FFFFFFE;

// References followed from one value to the value they lead to (a reference
// to a reference to ..): a longer chain, or a loop, leads nowhere.
inline constexpr int kMaxRefHops = 8;

// Levels of a structure tree a kept document follows below its root; deeper
// elements are left out (and the cut reported), so a hostile chain of
// elements costs its length once and no reader meets a tree deeper than this.
inline constexpr std::size_t kMaxStructDepth = 4096;

}  // namespace vellix
