/*
 * Appends motion records that share a 16-byte head, opened by Begin and closed by End, which
 * measures whatever was written in between. Vector sources extend that head to 32 bytes and then
 * store their parameters as two sets, while inputs, integrators and torque lists mainly hold links
 * to records written earlier. Records appended before End therefore count as embedded, and those
 * appended after it stand on their own and need a link. The writer keeps no list of open records,
 * so the caller carries the offsets.
 */
#include "tools/engine/effect/effect_motion_writer.h"

#include "tools/engine/effect/effect_element_writer.h"

namespace tools {

// The vector pointer is kept beside the writer because Trigger opens a second writer on the same
// bytes.
CEffectMotionWriter::CEffectMotionWriter(std::vector<uint8_t>* pOut) : m_Writer(pOut), m_pOut(pOut) {}

size_t CEffectMotionWriter::Begin(uint32_t dwKind) {
  m_Writer.AlignTo(4);
  const size_t nAt = Position();
  m_Writer.WriteU32(0);
  m_Writer.WriteU32(dwKind);
  m_Writer.WriteU32(0);
  m_Writer.WriteU32(0);
  return nAt;
}

// The size includes the head and every embedded record, so an inner record must be ended before
// its outer one.
void CEffectMotionWriter::End(size_t nAt) { m_Writer.PutU32At(nAt, static_cast<uint32_t>(Position() - nAt)); }

void CEffectMotionWriter::Field(size_t nAt, size_t nField) {
  // Only ever adds bytes: a record at 100 that has reached 120 gets 12 zeros for field 32, and one
  // already past the field is left alone.
  if (Position() < nAt + nField) m_Writer.WriteZeros(nAt + nField - Position());
}

void CEffectMotionWriter::Vector(const EffectVector& v) {
  for (float f : v) m_Writer.WriteF32(f);
}
void CEffectMotionWriter::Matrix(const EffectMatrix& m) {
  for (float f : m) m_Writer.WriteF32(f);
}

void CEffectMotionWriter::Point(size_t nFieldAt, size_t nTargetAt) {
  m_Writer.PutI32At(nFieldAt, static_cast<int32_t>(static_cast<int64_t>(nTargetAt) - static_cast<int64_t>(nFieldAt)));
}

// --- vector sources -----------------------------------------------------------------------

size_t CEffectMotionWriter::Source(uint32_t dwKind) {
  const size_t nAt = Begin(dwKind);
  // These four words occupy bytes 16 to 31, which puts the envelope link at 28, where EnvelopeOf
  // patches it, and a source's own fields at 32.
  m_Writer.WriteZeros(16);  // elapsed, track count, track table, envelope
  return nAt;
}
void CEffectMotionWriter::SourceEnd(size_t nAt) { End(nAt); }

size_t CEffectMotionWriter::Constant(const EffectVector& v, uint32_t dwKind) {
  const size_t nAt = Source(dwKind);
  // The vector is written twice so that the current and initial values start out equal; the other
  // sources repeat their parameters for the same reason.
  Vector(v);
  Vector(v);
  SourceEnd(nAt);
  return nAt;
}

size_t CEffectMotionWriter::PointSource(const EffectVector& c, float fR, float fS, uint32_t dwKind) {
  const size_t nAt = Source(dwKind);
  Vector(c);
  Vector(c);
  for (float f : {fR, fS, fR, fS}) F32(f);
  SourceEnd(nAt);
  return nAt;
}

size_t CEffectMotionWriter::Axial(uint32_t dwKind, const EffectVector& c, const EffectVector& a, float fR, float fS) {
  const size_t nAt = Source(dwKind);
  for (const EffectVector* p : {&c, &a, &c, &a}) Vector(*p);
  for (float f : {fR, fS, fR, fS}) F32(f);
  SourceEnd(nAt);
  return nAt;
}

size_t CEffectMotionWriter::LineDipole(const EffectVector& c, const EffectVector& n, const EffectVector& m, float fQ,
                                       float fS, uint32_t dwKind) {
  const size_t nAt = Source(dwKind);
  for (const EffectVector* p : {&c, &n, &m, &c, &n, &m}) Vector(*p);
  for (float f : {fQ, fS, fQ, fS}) F32(f);
  SourceEnd(nAt);
  return nAt;
}

size_t CEffectMotionWriter::Noise(uint32_t dwKind, float fAmplitude, float fRate, float fFrequency, uint32_t dwOctaves,
                                  uint32_t dwMask) {
  const size_t nAt = Source(dwKind);
  for (float f : {fAmplitude, fRate, fFrequency}) F32(f);
  // Octaves and mask appear once, between the two sets of floats, so the second set starts at byte
  // 52.
  U32(dwOctaves);
  U32(dwMask);
  for (float f : {fAmplitude, fRate, fFrequency}) F32(f);
  SourceEnd(nAt);
  return nAt;
}

size_t CEffectMotionWriter::Swirl(const EffectVector& c, const EffectVector& a, float fQ, float fS1, float fS2, float fS3,
                                  uint32_t dwKind) {
  const size_t nAt = Source(dwKind);
  for (const EffectVector* p : {&c, &a, &c, &a}) Vector(*p);
  for (float f : {fQ, fS1, fS2, fS3, fQ, fS1, fS2, fS3}) F32(f);
  SourceEnd(nAt);
  return nAt;
}

size_t CEffectMotionWriter::Group(uint32_t dwChildren, int32_t nLinkKind, uint32_t dwKind) {
  const size_t nAt = Source(dwKind);
  U32(0);  // link
  U32(0);  // image
  U32(0);  // lock
  U32(dwChildren);
  m_Writer.WriteZeros(4 * size_t{dwChildren});
  // The record is closed before the link frame is added, so its size word leaves the frame out.
  // With three children the size is 60 and the frame starts at byte 60, reached through the link
  // at 32.
  SourceEnd(nAt);
  if (nLinkKind >= 0) {
    const size_t nLink = LinkFrame(static_cast<uint32_t>(nLinkKind));
    Point(nAt + 32, nLink);
  }
  return nAt;
}

void CEffectMotionWriter::ChildOf(size_t nGroupAt, uint32_t dwChild, size_t nChildAt) {
  // The slots start at byte 48, so child 2 is at 56. dwChild must be below the count given to
  // Group, or the write lands on whatever follows the slots.
  Point(nGroupAt + 48 + 4 * size_t{dwChild}, nChildAt);
}
void CEffectMotionWriter::ImageOf(size_t nGroupAt, size_t nImageAt) { Point(nGroupAt + 36, nImageAt); }
void CEffectMotionWriter::EnvelopeOf(size_t nSourceAt, size_t nEnvelopeAt) { Point(nSourceAt + 28, nEnvelopeAt); }

size_t CEffectMotionWriter::LinkFrame(uint32_t dwKind, int32_t nLinkA, int32_t nLinkB) {
  m_Writer.AlignTo(4);
  const size_t nAt = Position();
  // The stated 240 bytes are the sum of a 16-byte head, two 64-byte matrices, 80 zero bytes and
  // four link words.
  U32(240);
  U32(dwKind);
  U32(0);
  F32(0.0f);
  Matrix(kEffectIdentity);
  Matrix(kEffectIdentity);
  m_Writer.WriteZeros(64 + 16);  // velocity, objects
  m_Writer.WriteI32(nLinkA);
  U32(0);
  m_Writer.WriteI32(nLinkB);
  U32(0);
  return nAt;
}

// --- inputs -------------------------------------------------------------------------------------

size_t CEffectMotionWriter::Input(uint32_t dwKind, size_t nSourceAt) {
  const size_t nAt = Begin(dwKind);
  // Reserves the word at byte 16 first, because Point only patches a word that is already there.
  U32(0);
  Point(nAt + 16, nSourceAt);
  End(nAt);
  return nAt;
}

size_t CEffectMotionWriter::InputList(uint32_t dwKind, uint32_t dwL, uint32_t dwK, std::span<const size_t> sources) {
  const size_t nAt = Begin(dwKind);
  U32(dwL);
  U32(dwK);
  U32(static_cast<uint32_t>(sources.size()));
  for (size_t i = 0; i < sources.size(); ++i) {
    U32(0);
    // Three words follow the 16-byte head, so entry i sits at 28 + 4i. This holds only while
    // nothing else is appended inside the loop.
    Point(nAt + 28 + 4 * i, sources[i]);
  }
  End(nAt);
  return nAt;
}

size_t CEffectMotionWriter::InputSlot(uint32_t dwKind, uint32_t dwSlot) {
  const size_t nAt = Begin(dwKind);
  U32(dwSlot);
  End(nAt);
  return nAt;
}

// --- forces and integrators -------------------------------------------------------------------

size_t CEffectMotionWriter::Force(uint32_t dwKind, std::initializer_list<float> fields) {
  const size_t nAt = Begin(dwKind);
  for (float f : fields) F32(f);
  End(nAt);
  return nAt;
}

size_t CEffectMotionWriter::NoiseForce(uint32_t dwOctaves, float fRate, float fStrength, uint32_t dwKind) {
  const size_t nAt = Begin(dwKind);
  // Octaves go in as an integer word, which Force cannot do since it writes all its fields as
  // floats.
  U32(dwOctaves);
  F32(fRate);
  F32(fStrength);
  End(nAt);
  return nAt;
}

// Kind 0 has the same layout as a torque list: a count at byte 16, then one link per entry from
// byte 20.
size_t CEffectMotionWriter::ForceIntegrator(std::span<const size_t> forces) { return TorqueList(0, forces); }

size_t CEffectMotionWriter::TorqueList(uint32_t dwKind, std::span<const size_t> terms) {
  const size_t nAt = Begin(dwKind);
  U32(static_cast<uint32_t>(terms.size()));
  for (size_t i = 0; i < terms.size(); ++i) {
    U32(0);
    Point(nAt + 20 + 4 * i, terms[i]);
  }
  End(nAt);
  return nAt;
}

// --- volume triggers -----------------------------------------------------------------------------

size_t CEffectMotionWriter::Trigger(uint32_t dwKind, uint32_t dwMask, const EffectMatrix& mPlacement, uint32_t dwShapeKind,
                                    std::span<const float> shapeInputs) {
  const size_t nAt = Begin(dwKind);
  // Begin has already written a zero at byte 8, so the mask replaces it in place.
  m_Writer.PutU32At(nAt + 8, dwMask);
  // Unlike in Group, the frame is embedded: it fills bytes 16 to 255, the two matrices follow at
  // 256 and 320, and the shape starts at 384. No link is needed, but the order of these calls is
  // fixed.
  LinkFrame(0);
  Matrix(mPlacement);
  Matrix(kEffectIdentity);
  CEffectElementWriter elements(m_pOut);
  elements.Shape(dwShapeKind, shapeInputs);
  // Has to come after the shape, whose bytes went through the other writer but into the same
  // vector, so that the size covers them.
  End(nAt);
  return nAt;
}

}  // namespace tools
