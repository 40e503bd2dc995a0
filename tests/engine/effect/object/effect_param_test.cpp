// The typed readers of parameter value records: conversions of the stored value, and
// the size and type a callback is asked for.
#include "engine/effect/object/effect_param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace zeb2 {
namespace {

// The zeroed record has no callback, so the readers fall back on the value stored in it.
S_EFFECT_PARAM IntRecord(int32_t n) {
  S_EFFECT_PARAM r{};
  r.wType = kEffectParamInt;
  r.nValue = n;
  return r;
}

S_EFFECT_PARAM FloatRecord(float f) {
  S_EFFECT_PARAM r{};
  r.wType = kEffectParamFloat;
  r.fValue = f;
  return r;
}

// Floats are truncated toward zero and then cut to the low bits: 300.75 gives 300, whose low byte
// is 44, and -2.9 gives -2, or 0xFE. A float that does not fit an int32, such as 3e9, and NaN both
// read as 0 in the integer readers, while GetFloat returns them unchanged.
TEST(EffectParam, StoredValuesConvertByTheirType) {
  struct SCase {
    const char* pszWhat;
    S_EFFECT_PARAM record;
    uint8_t byU8;
    uint16_t wU16;
    int32_t nInt;
    float fFloat;
  } const cases[] = {
      {"integer 0x12345", IntRecord(0x12345), 0x45, 0x2345, 0x12345, 74565.0f},
      {"integer -1", IntRecord(-1), 0xFF, 0xFFFF, -1, -1.0f},
      {"float 300.75", FloatRecord(300.75f), 300 & 0xFF, 300, 300, 300.75f},
      {"float -2.9", FloatRecord(-2.9f), 0xFE, 0xFFFE, -2, -2.9f},
      {"float 70000.5", FloatRecord(70000.5f), 70000 & 0xFF, 70000 & 0xFFFF, 70000, 70000.5f},
      {"float 3e9 (out of range)", FloatRecord(3e9f), 0, 0, 0, 3e9f},
      {"float NaN", FloatRecord(std::numeric_limits<float>::quiet_NaN()), 0, 0, 0, 0.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszWhat);
    S_EFFECT_PARAM r = c.record;
    EXPECT_EQ(r.GetU8(), c.byU8);
    EXPECT_EQ(r.GetU16(), c.wU16);
    EXPECT_EQ(r.GetInt(), c.nInt);
    // The type is checked too because the integer -1 has all bits set, which is also a NaN when
    // read through fValue. A true NaN needs its own check, since it never compares equal to
    // itself.
    if (std::isnan(r.fValue) && r.wType == kEffectParamFloat) {
      EXPECT_TRUE(std::isnan(r.GetFloat()));
    } else {
      EXPECT_EQ(r.GetFloat(), c.fFloat);
    }
    EXPECT_EQ(r.GetU32(), c.record.dwValue) << "the word as stored";
  }
  // A raw word is read as a float by the converting readers.
  S_EFFECT_PARAM word{};
  word.wType = kEffectParamWord;
  word.fValue = 9.5f;
  EXPECT_EQ(word.GetInt(), 9);
  EXPECT_EQ(word.GetFloat(), 9.5f);
}

TEST(EffectParam, VectorsAndMatricesAreCopiedFromTheirPointer) {
  const S_VECTOR4 v{1.0f, 2.0f, 3.0f, 4.0f};
  S_MATRIX44 m;
  // Every element differs, from 0 to 7.5, so a misplaced one would fail the comparison.
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i) * 0.5f;
  S_EFFECT_PARAM r{};
  r.wType = kEffectParamVector;
  r.pValue = &v;
  const S_VECTOR4 out = r.GetVector();
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.w, 4.0f);
  r.wType = kEffectParamMatrix;
  r.pValue = &m;
  const S_MATRIX44 mOut = r.GetMatrix();
  EXPECT_EQ(std::memcmp(&mOut, &m, sizeof m), 0);
  // A null pointer yields zeros from both readers; element 15 being 0 shows that the matrix is all
  // zero there rather than an identity.
  r.pValue = nullptr;
  EXPECT_EQ(r.GetVector().y, 0.0f);
  EXPECT_EQ(r.GetMatrix().m[15], 0.0f);
}

// A callback sees the size and type its reader wants and writes the value.
struct SSeen {
  uint16_t wSize;
  uint16_t wType;
};
// Global because the callback receives only the record and the output pointer, with no place for
// test data.
SSeen g_Seen;

// Fills exactly the number of bytes the record asks for, so the reader must set wSize before the
// call. Any 32-bit word of the result is then 0x41414141.
void Produce(S_EFFECT_PARAM* pRecord, void* pOut) {
  g_Seen = {pRecord->wSize, pRecord->wType};
  std::memset(pOut, 0x41, pRecord->wSize);
}

TEST(EffectParam, ACallbackIsToldTheSizeAndTypeOfEachReader) {
  // The stored 5 must never come back: with a callback set, the readers take its output instead.
  // One record serves all cases, so each reader has to overwrite the size and type left by the one
  // before.
  S_EFFECT_PARAM r = IntRecord(5);
  r.pfnCallback = &Produce;
  struct SCase {
    const char* pszReader;
    uint16_t wSize;
    uint16_t wType;
  } const cases[] = {{"GetU8", 1, 5}, {"GetU16", 2, 7}, {"GetInt", 4, 0},     {"GetFloat", 4, 1},
                     {"GetU32", 4, 2}, {"GetVector", 16, 3}, {"GetMatrix", 64, 4}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszReader);
    // No case expects size 0 or type 0xFFFF, so a reader that skips the callback cannot pass on
    // values left from the previous case.
    g_Seen = {0, 0xFFFF};
    const std::string reader = c.pszReader;
    if (reader == "GetU8") {
      EXPECT_EQ(r.GetU8(), 0x41);
    } else if (reader == "GetU16") {
      EXPECT_EQ(r.GetU16(), 0x4141);
    } else if (reader == "GetInt") {
      EXPECT_EQ(r.GetInt(), 0x41414141);
    } else if (reader == "GetFloat") {
      const uint32_t dw = 0x41414141u;
      float f;
      std::memcpy(&f, &dw, sizeof f);
      EXPECT_EQ(r.GetFloat(), f);
    } else if (reader == "GetU32") {
      EXPECT_EQ(r.GetU32(), 0x41414141u);
    } else if (reader == "GetVector") {
      const S_VECTOR4 v = r.GetVector();
      uint32_t dw;
      // The last component covers bytes 12 to 15, so it holds the pattern only if the full 16
      // bytes were filled; element 15 of the matrix does the same for 64.
      std::memcpy(&dw, &v.w, sizeof dw);
      EXPECT_EQ(dw, 0x41414141u);
    } else {
      const S_MATRIX44 m = r.GetMatrix();
      uint32_t dw;
      std::memcpy(&dw, &m.m[15], sizeof dw);
      EXPECT_EQ(dw, 0x41414141u);
    }
    EXPECT_EQ(g_Seen.wSize, c.wSize);
    EXPECT_EQ(g_Seen.wType, c.wType);
    EXPECT_EQ(r.wSize, c.wSize) << "written into the record";
    EXPECT_EQ(r.wType, c.wType);
  }
}

}  // namespace
}  // namespace zeb2
