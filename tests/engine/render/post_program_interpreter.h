// A small interpreter of the vs_2_0 / ps_2_0 / ps_2_x instructions the post-effect
// programs use, so tests can run a program on chosen inputs and compare it with the
// arithmetic it is meant to do. Instructions it does not know fail the test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include "engine/render/post_effect_programs.h"

namespace zeb2 {

using Float4 = std::array<float, 4>;

// Steps through a shader's 32-bit words and carries out each instruction on four-float registers
// held in maps. A test sets constants, inputs and, for texture reads, a sampler, then calls Run
// and reads the output registers. Run decodes opcode and length, takes operands through Src, which
// applies swizzle and modifier, and stores results through Write, which applies saturation and the
// channel mask. Temporaries and outputs are cleared by each Run, while constants, inputs and the
// sampler stay for the next one.
class CPostProgramRun {
 public:
  // rcp as the hardware does it: 1 / ±0 is the infinity of that sign (written without
  // the division by zero).
  static float Rcp(float f) { return f != 0.0f ? 1.0f / f : std::copysign(std::numeric_limits<float>::infinity(), f); }

  // Reads a texture: (stage, u, v) -> rgba.
  using Sampler = std::function<Float4(uint32_t, float, float)>;

  explicit CPostProgramRun(const S_POST_PROGRAM& program) : m_Program(program) {}

  void SetConstant(uint32_t uRegister, const Float4& v) { m_Const[uRegister] = v; }
  void SetScalar(uint32_t uRegister, float f) { m_Const[uRegister] = Float4{f, 0.0f, 0.0f, 0.0f}; }
  // Vertex inputs v# or pixel texture coordinates t#.
  void SetInput(uint32_t uRegister, const Float4& v) { m_Input[uRegister] = v; }
  void SetSampler(Sampler fn) { m_Sampler = std::move(fn); }

  // Runs the program; false (with a test failure) on anything it cannot run.
  bool Run() {
    // Cleared so that a value from an earlier run cannot pass for one this run wrote; a register
    // not yet written reads as four zeros.
    m_Temp.clear();
    m_Out.clear();
    const size_t n = m_Program.cbCode / 4;
    std::vector<uint32_t> t(n);
    std::memcpy(t.data(), m_Program.pCode, n * 4);
    // Word 0 is the version token, so decoding starts at word 1.
    for (size_t i = 1; i < n;) {
      const uint32_t tok = t[i];
      if (tok == 0x0000FFFFu) return true;
      // Bits 16-30 give the comment's length in words, so 0x0002FFFE moves on by three words,
      // itself included.
      if ((tok & 0xFFFF) == 0xFFFE) {  // comment
        i += 1 + ((tok >> 16) & 0x7FFF);
        continue;
      }
      const uint32_t op = tok & 0xFFFF;
      const uint32_t len = (tok >> 24) & 0xF;
      // i + len is the index of the last operand; if it lies outside the code, the loop ends and
      // the missing end token is reported.
      if (i + len >= n) break;
      const uint32_t* a = &t[i + 1];
      switch (op) {
        case 31:  // dcl
          break;
        case 81: {  // def
          Float4 v;
          std::memcpy(v.data(), a + 1, 16);
          // A def replaces what SetConstant stored for the same register, and the value stays
          // after the run.
          m_Const[a[0] & 0x7FF] = v;
          break;
        }
        case 1: Write(a[0], Src(a[1])); break;
        case 2: Write(a[0], Map2(Src(a[1]), Src(a[2]), [](float x, float y) { return x + y; })); break;
        case 3: Write(a[0], Map2(Src(a[1]), Src(a[2]), [](float x, float y) { return x - y; })); break;
        case 4: {
          // Operands are copied before the write, so the destination may also be a source.
          const Float4 x = Src(a[1]), y = Src(a[2]), z = Src(a[3]);
          Write(a[0], Float4{x[0] * y[0] + z[0], x[1] * y[1] + z[1], x[2] * y[2] + z[2], x[3] * y[3] + z[3]});
          break;
        }
        case 5: Write(a[0], Map2(Src(a[1]), Src(a[2]), [](float x, float y) { return x * y; })); break;
        case 6: Write(a[0], Splat(Rcp(Src(a[1])[0]))); break;
        // Going through Rcp turns 4 into 0.5 and 0 into infinity.
        case 7: Write(a[0], Splat(Rcp(std::sqrt(Src(a[1])[0])))); break;
        case 8: {
          const Float4 x = Src(a[1]), y = Src(a[2]);
          Write(a[0], Splat(x[0] * y[0] + x[1] * y[1] + x[2] * y[2]));
          break;
        }
        case 9: {
          const Float4 x = Src(a[1]), y = Src(a[2]);
          Write(a[0], Splat(x[0] * y[0] + x[1] * y[1] + x[2] * y[2] + x[3] * y[3]));
          break;
        }
        // If either value is NaN the comparison is false and y is taken, here and in max below.
        case 10: Write(a[0], Map2(Src(a[1]), Src(a[2]), [](float x, float y) { return x < y ? x : y; })); break;
        case 11: Write(a[0], Map2(Src(a[1]), Src(a[2]), [](float x, float y) { return x >= y ? x : y; })); break;
        case 18: {  // lrp
          const Float4 s = Src(a[1]), x = Src(a[2]), y = Src(a[3]);
          Float4 r;
          for (int c = 0; c < 4; ++c) r[c] = s[c] * x[c] + (1.0f - s[c]) * y[c];
          Write(a[0], r);
          break;
        }
        case 66: {  // texld
          const Float4 uv = Src(a[1]);
          // Calling an empty std::function would throw, so this is checked first.
          if (!m_Sampler) {
            ADD_FAILURE() << "texld without a sampler";
            return false;
          }
          Write(a[0], m_Sampler(a[2] & 0x7FF, uv[0], uv[1]));
          break;
        }
        default:
          ADD_FAILURE() << "instruction " << op << " not interpreted";
          return false;
      }
      i += 1 + len;
    }
    ADD_FAILURE() << "program without end token";
    return false;
  }

  // Outputs: colour oC#, position (oPos), texture coordinates oT#.
  Float4 Color(uint32_t uIndex = 0) const { return Get(8, uIndex); }
  Float4 Position() const { return Get(4, 0); }
  Float4 TexCoord(uint32_t uIndex) const { return Get(6, uIndex); }

 private:
  static Float4 Splat(float f) { return Float4{f, f, f, f}; }
  template <class F>
  static Float4 Map2(const Float4& x, const Float4& y, F f) {
    return Float4{f(x[0], y[0]), f(x[1], y[1]), f(x[2], y[2]), f(x[3], y[3])};
  }
  // The register type is split: its low three bits sit in bits 28-30, its upper two in bits 11-12.
  // A token with only bit 11 set gives type 8, a colour output.
  static uint32_t Type(uint32_t tok) { return ((tok >> 28) & 7) | ((tok >> 8) & 0x18); }
  Float4 Get(uint32_t uType, uint32_t uIndex) const {
    // The key is the one Write uses, so oT1 is 6001. An output the program never wrote reads as
    // zeros.
    const auto it = m_Out.find(uType * 1000 + uIndex);
    return it != m_Out.end() ? it->second : Float4{};
  }

  Float4 Src(uint32_t tok) {
    const uint32_t reg = tok & 0x7FF;
    Float4 v{};
    switch (Type(tok)) {
      case 0: v = m_Temp[reg]; break;
      // v# and t# share one map, so SetInput(0) feeds both v0 and t0.
      case 1: case 3: v = m_Input[reg]; break;
      case 2: v = m_Const[reg]; break;
      default: ADD_FAILURE() << "source register type " << Type(tok);
    }
    Float4 s;
    // Two bits per channel, from bit 16 up, pick the source channel: 0xE4 keeps xyzw and 0x00
    // repeats x. The modifier below acts on the swizzled value.
    for (int c = 0; c < 4; ++c) s[c] = v[(tok >> (16 + 2 * c)) & 3];
    switch ((tok >> 24) & 0xF) {
      case 0: break;
      case 1: for (float& f : s) f = -f; break;
      case 11: for (float& f : s) f = std::fabs(f); break;
      default: ADD_FAILURE() << "source modifier " << ((tok >> 24) & 0xF);
    }
    return s;
  }

  void Write(uint32_t tok, Float4 v) {
    // Bit 20 asks for saturation, applied before the mask.
    if ((tok >> 20) & 1) {
      for (float& f : v) f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    }
    const uint32_t reg = tok & 0x7FF;
    const uint32_t type = Type(tok);
    Float4* pDest = nullptr;
    if (type == 0) {
      pDest = &m_Temp[reg];
    } else if (type == 4 || type == 6 || type == 8) {
      pDest = &m_Out[type * 1000 + reg];
    } else {
      ADD_FAILURE() << "destination register type " << type;
      return;
    }
    // Channels outside the mask keep their earlier value, which lets a program build one register
    // in several instructions.
    for (int c = 0; c < 4; ++c) {
      if ((tok >> (16 + c)) & 1) (*pDest)[c] = v[c];
    }
  }

  S_POST_PROGRAM m_Program;
  std::map<uint32_t, Float4> m_Const;
  std::map<uint32_t, Float4> m_Input;
  std::map<uint32_t, Float4> m_Temp;
  std::map<uint32_t, Float4> m_Out;
  Sampler m_Sampler;
};

}  // namespace zeb2
