// The scrambling of a stream's first 256 bytes of Ogg data. Streams are stored with
// those bytes transformed so that the data is no plain Ogg file; the transform of each
// byte depends only on its position in the data, so any read that touches positions
// 0 to 255 can undo it on its own bytes. Bytes at position 256 and later are stored
// as they are.
#pragma once

#include <cstdint>

constexpr uint32_t kXovsScrambledBytes = 256;

// Key and rotation of one data position (below kXovsScrambledBytes).
constexpr uint8_t XovsScrambleKey(uint32_t dwPosition) {
  const uint32_t h = (dwPosition + 0x3Du) * 0x9E3779B1u;
  return static_cast<uint8_t>((h >> 24) ^ (h >> 11) ^ 0xA5u);
}
constexpr unsigned XovsScrambleRotation(uint32_t dwPosition) { return 1u + dwPosition % 7u; }

constexpr uint8_t XovsScrambleByte(uint8_t byPlain, uint32_t dwPosition) {
  const uint8_t x = static_cast<uint8_t>(byPlain ^ XovsScrambleKey(dwPosition));
  const unsigned r = XovsScrambleRotation(dwPosition);
  return static_cast<uint8_t>((x << r) | (x >> (8u - r)));
}
constexpr uint8_t XovsUnscrambleByte(uint8_t byStored, uint32_t dwPosition) {
  const unsigned r = XovsScrambleRotation(dwPosition);
  const uint8_t x = static_cast<uint8_t>((byStored >> r) | (byStored << (8u - r)));
  return static_cast<uint8_t>(x ^ XovsScrambleKey(dwPosition));
}

// pBytes holds nBytes of data starting at data position qwPosition: the bytes among
// them that lie below kXovsScrambledBytes are transformed in place, the rest is left.
inline void XovsUnscramble(uint8_t* pBytes, uint64_t nBytes, uint64_t qwPosition) {
  for (uint64_t i = 0; i < nBytes && qwPosition + i < kXovsScrambledBytes; ++i)
    pBytes[i] = XovsUnscrambleByte(pBytes[i], static_cast<uint32_t>(qwPosition + i));
}
inline void XovsScramble(uint8_t* pBytes, uint64_t nBytes, uint64_t qwPosition) {
  for (uint64_t i = 0; i < nBytes && qwPosition + i < kXovsScrambledBytes; ++i)
    pBytes[i] = XovsScrambleByte(pBytes[i], static_cast<uint32_t>(qwPosition + i));
}
