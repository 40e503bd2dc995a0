// Writer of the motion records of a particle-system image (engine/effect/vector/ and
// engine/effect/motion/): vector sources, vector inputs, integrators, forces, rotation
// operators, torque terms and volume triggers. Records are appended to the caller's
// byte vector at 4-byte boundaries and every call returns the record's byte offset, so
// tests can damage single fields.
//
// Records that embed others (an input in a force, an inner integrator, a nested
// operator) are written in steps: Begin writes the head with an open size word, the
// caller writes the fixed fields (Field pads the record to a field's offset) and the
// embedded records, End sets the size word. References between records are
// self-relative words that Point sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_data_writer.h"

namespace tools {

using EffectVector = std::array<float, 4>;

class CEffectMotionWriter {
 public:
  explicit CEffectMotionWriter(std::vector<uint8_t>* pOut);
  size_t Position() const { return m_Writer.GetSize(); }
  ByteWriter& Bytes() { return m_Writer; }

  // --- the common steps ---
  // A record head: open size word, kind, table word 0, a spare word.
  size_t Begin(uint32_t dwKind);
  // Sets the record's size word to the bytes written since Begin.
  void End(size_t nAt);
  // Pads with zeros until the record at nAt reaches byte nField.
  void Field(size_t nAt, size_t nField);
  void U32(uint32_t dw) { m_Writer.WriteU32(dw); }
  void F32(float f) { m_Writer.WriteF32(f); }
  void Vector(const EffectVector& v);
  void Matrix(const EffectMatrix& m);
  // The word at nFieldAt becomes the offset from itself to nTargetAt.
  void Point(size_t nFieldAt, size_t nTargetAt);

  // --- vector sources (current values = initial values) ---
  size_t Constant(const EffectVector& v, uint32_t dwKind = 1);
  size_t PointSource(const EffectVector& c, float fR, float fS, uint32_t dwKind = 2);
  // Dipole (3), line (4, n a unit direction, R the squared radius Q) or vortex (6).
  size_t Axial(uint32_t dwKind, const EffectVector& c, const EffectVector& a, float fR, float fS);
  size_t LineDipole(const EffectVector& c, const EffectVector& n, const EffectVector& m, float fQ, float fS,
                    uint32_t dwKind = 5);
  // Noise (7) or 4-D noise (8).
  size_t Noise(uint32_t dwKind, float fAmplitude, float fRate, float fFrequency, uint32_t dwOctaves, uint32_t dwMask);
  size_t Swirl(const EffectVector& c, const EffectVector& a, float fQ, float fS1, float fS2, float fS3, uint32_t dwKind = 9);
  // A group of n children (ChildOf points them) with an embedded link frame of the kind
  // given (none for -1) right after its children, and the image offset pointed at
  // nImageAt when given.
  size_t Group(uint32_t dwChildren, int32_t nLinkKind = -1, uint32_t dwKind = 0);
  void ChildOf(size_t nGroupAt, uint32_t dwChild, size_t nChildAt);
  void ImageOf(size_t nGroupAt, size_t nImageAt);
  void EnvelopeOf(size_t nSourceAt, size_t nEnvelopeAt);
  // A link frame record of a kind with its link indices (-1 none), identity matrices.
  size_t LinkFrame(uint32_t dwKind, int32_t nLinkA = -1, int32_t nLinkB = -1);

  // --- inputs ---
  // Kinds 0-3, 7-9: one source.
  size_t Input(uint32_t dwKind, size_t nSourceAt);
  // Kinds 4-6 and 10-12: L, K (10-12), the sources (N = their count).
  size_t InputList(uint32_t dwKind, uint32_t dwL, uint32_t dwK, std::span<const size_t> sources);
  // Kinds 13-16: a global slot; kinds 17-20 are Begin, U32(slot), Field(32), an input, End.
  size_t InputSlot(uint32_t dwKind, uint32_t dwSlot);

  // --- forces and integrators ---
  // A force whose fields are floats (0 and 1: a vector; 2, 10; 9: octaves as the first
  // value's bits are written by NoiseForce; 12: r0; 14: c0, c1, c2).
  size_t Force(uint32_t dwKind, std::initializer_list<float> fields = {});
  size_t NoiseForce(uint32_t dwOctaves, float fRate, float fStrength, uint32_t dwKind = 9);
  // Integrator kind 0 over forces already written.
  size_t ForceIntegrator(std::span<const size_t> forces);
  // A list record (rotation kinds 1 and 13) over torque terms already written.
  size_t TorqueList(uint32_t dwKind, std::span<const size_t> terms);

  // --- volume triggers ---
  // A trigger of a kind and mask with an identity link frame of kind 0 (no links), the
  // placement matrix, and a shape written by the element writer (inputs given).
  size_t Trigger(uint32_t dwKind, uint32_t dwMask, const EffectMatrix& mPlacement, uint32_t dwShapeKind,
                 std::span<const float> shapeInputs);

 private:
  size_t Source(uint32_t dwKind);
  void SourceEnd(size_t nAt);
  ByteWriter m_Writer;
  std::vector<uint8_t>* m_pOut;
};

}  // namespace tools
