#include "tools/engine/effect/effect_catalogue.h"

#include "engine/effect/data/effect_file_format.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_motion_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace tools {
namespace {

// Attributes, relative to the layout's base.
constexpr uint32_t kWorld = 0;       // 6
constexpr uint32_t kVelocity = 16;   // 10
constexpr uint32_t kFrame = 32;      // 12, a matrix
constexpr uint32_t kMass = 96;       // 27
constexpr uint32_t kPosition = 112;  // 9
constexpr uint32_t kDrag = 128;      // 28
constexpr uint32_t kCharge = 132;    // 29
constexpr uint32_t kNoiseTime = 136; // 3
constexpr uint32_t kCounter = 140;   // 52
constexpr uint32_t kSpin = 144;      // 11
constexpr uint32_t kInertia = 160;   // 16
constexpr uint32_t kLocal = 176;     // 7, a matrix
constexpr uint32_t kInverse = 240;   // 8, a matrix
constexpr uint32_t kAttributeBytes = 304;

// Unit record fields the catalogue fills.
constexpr size_t kUnitImageAt = 24;
constexpr size_t kUnitIntegratorAt = 292;
constexpr size_t kUnitTrackCountAt = 296;
constexpr size_t kUnitTrackTableAt = 300;
constexpr size_t kUnitTriggerAt = 316;
// Spawn-link expression fields: mass, drag, charge.
constexpr size_t kLinkMassAt = 64;
constexpr size_t kLinkDragAt = 72;
constexpr size_t kLinkChargeAt = 80;

class CBuilder {
 public:
  CBuilder() : m_Emit(&m_Bytes), m_Motion(&m_Bytes), m_Elements(&m_Bytes) {}

  size_t Unit(uint32_t dwKind, float fLife, uint32_t dwCapacity) {
    m_Layout.dwBase = dwKind == 2 ? 144 : 96;
    SEffectUnitSpec spec;
    spec.dwKind = dwKind;
    spec.dwCapacityA = 1;
    spec.dwCapacityB = dwCapacity;
    spec.dwParticleSize = m_Layout.dwBase + kAttributeBytes;
    spec.byLifeFlags = 1;  // die at the end of life
    spec.fLife = fLife;
    spec.attributes = {{6, m_Layout.At(kWorld)},      {10, m_Layout.At(kVelocity)},  {12, m_Layout.At(kFrame)},
                       {27, m_Layout.At(kMass)},      {9, m_Layout.At(kPosition)},   {28, m_Layout.At(kDrag)},
                       {29, m_Layout.At(kCharge)},    {3, m_Layout.At(kNoiseTime)},  {52, m_Layout.At(kCounter)},
                       {11, m_Layout.At(kSpin)},      {16, m_Layout.At(kInertia)},   {7, m_Layout.At(kLocal)},
                       {8, m_Layout.At(kInverse)}};
    // Start values: the billboard's own fields, the spawn point and frame, the velocity,
    // mass, drag and charge from the link.
    spec.ops = {{0, static_cast<int16_t>(dwKind == 2 ? 1 : 0)}, {1, 5}, {2, 2}, {5, 1}, {5, 2}, {5, 3}};
    m_nUnit = WriteEffectUnit(&m_Bytes, spec).nUnitAt;
    m_Spec.units.push_back(m_nUnit);
    // The drawn position follows the world position (a vector track into the item).
    const size_t nTrack = m_Elements.BeginTrack(17, dwKind == 2 ? 112 : 64);
    CEffectExpressionWriter e(&m_Bytes);
    e.Op(0).Op(2).Word(static_cast<uint32_t>(m_Layout.At(kWorld)));
    m_Elements.EndTrack(nTrack);
    m_Bytes.resize((m_Bytes.size() + 3) & ~size_t{3});
    const size_t nTable = m_Bytes.size();
    m_Bytes.resize(nTable + 4);
    m_Motion.Point(nTable, nTrack);
    ByteWriter(&m_Bytes).PutU32At(m_nUnit + kUnitTrackCountAt, 1);
    m_Motion.Point(m_nUnit + kUnitTrackTableAt, nTable);
    return m_nUnit;
  }
  size_t Scalar(float f) {
    CEffectExpressionWriter e(&m_Bytes);
    const size_t nStream = e.ExpressionBlockHead();
    e.Immediate(f);
    return nStream;
  }
  // A link into the unit: count per request, a velocity (a point shape), mass, drag, charge.
  size_t Link(float fCount, const EffectMatrix& mVelocity, float fMass, float fDrag = 0.0f, float fCharge = 0.0f) {
    m_nLink = m_Emit.SpawnLink({}, m_nUnit);
    m_Spec.spawnLinks.push_back(m_nLink);
    m_Emit.PointExpression(m_nLink + kEffectSpawnLinkWriterCountAt, Scalar(fCount));
    const size_t nShape = m_Elements.Shape(1, std::vector<float>{0.2f, 0.2f, 0.2f}, mVelocity);
    m_Emit.PointLink(m_nLink + kEffectSpawnLinkWriterVelocityShapeAt, nShape);
    m_Emit.PointExpression(m_nLink + kLinkMassAt, Scalar(fMass));
    m_Emit.PointExpression(m_nLink + kLinkDragAt, Scalar(fDrag));
    m_Emit.PointExpression(m_nLink + kLinkChargeAt, Scalar(fCharge));
    return m_nLink;
  }
  size_t Emitter(float fRate, float fRadius) {
    const size_t nShape = m_Elements.Shape(1, std::vector<float>{fRadius, 0.05f, fRadius});
    SEffectEmitterSpec spec;
    spec.dwFlags = (1u << 4) | (1u << 5);  // enabled; the amount follows the fade when stopped
    spec.fRate = fRate;
    const size_t links[] = {m_nLink};
    const size_t nAt = m_Emit.Emitter(spec, nShape, links, {});
    m_Spec.emitters.push_back(nAt);
    return nAt;
  }
  void Integrator(size_t nAt) { m_Motion.Point(m_nUnit + kUnitIntegratorAt, nAt); }
  void Trigger(size_t nAt) { m_Motion.Point(m_nUnit + kUnitTriggerAt, nAt); }
  // An integrator of forces already written.
  size_t Forces(std::vector<size_t> forces) { return m_Motion.ForceIntegrator(forces); }
  // A force of a kind whose input (at +16) samples a source (input kind 0).
  size_t InputForce(uint32_t dwKind, size_t nSource) {
    const size_t n = m_Motion.Begin(dwKind);
    m_Motion.Input(0, nSource);
    m_Motion.End(n);
    return n;
  }
  std::vector<uint8_t> Finish(uint16_t wEndingMode = 1, float fEndingTime = 1.0f) {
    m_Spec.wEndingMode = wEndingMode;
    m_Spec.fEndingTime = fEndingTime;
    FinishEffectImage(&m_Bytes, m_Emit.ImageAt(), m_Spec);
    return m_Bytes;
  }

  std::vector<uint8_t> m_Bytes;
  CEffectEmitWriter m_Emit;
  CEffectMotionWriter m_Motion;
  CEffectElementWriter m_Elements;
  SEffectImageSpec m_Spec;
  SEffectCatalogueLayout m_Layout{96};
  size_t m_nUnit = 0;
  size_t m_nLink = 0;
};

EffectMatrix At(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

}  // namespace

std::vector<uint8_t> BuildEffectImage(uint32_t dwEntry) {
  CBuilder b;
  switch (dwEntry) {
    case kEffectSparks: {
      b.Unit(0, 1.0f, 64);
      b.Link(1.0f, At(0, 6, 0), 1.0f);
      b.Emitter(1.0f, 0.1f);
      const size_t nGravity = b.m_Motion.Force(0, {0, -9.8f, 0, 0});
      b.Integrator(b.Forces({nGravity}));
      break;
    }
    case kEffectSmoke: {
      b.Unit(0, 2.0f, 64);
      b.Link(1.0f, At(0, 1.5f, 0), 1.0f, 0.8f);
      b.Emitter(0.5f, 0.3f);
      const size_t nLift = b.m_Motion.Force(1, {0, 1.2f, 0, 0});
      const size_t nDrag = b.m_Motion.Force(10);
      const size_t nNoise = b.m_Motion.NoiseForce(3, 1.0f, 0.5f);
      b.Integrator(b.Forces({nLift, nDrag, nNoise}));
      break;
    }
    case kEffectSwirl: {
      b.Unit(0, 2.0f, 64);
      b.Link(1.0f, At(1, 0, 0), 1.0f);
      b.Emitter(0.5f, 1.0f);
      const size_t nGroup = b.m_Motion.Group(1);
      const size_t nVortex = b.m_Motion.Axial(6, {0, 0, 0, 0}, {0, 1, 0, 0}, 0.25f, 2.0f);
      b.m_Motion.ChildOf(nGroup, 0, nVortex);
      b.m_Spec.vectorSources.push_back(nGroup);
      b.Integrator(b.Forces({b.InputForce(8, nGroup)}));
      break;
    }
    case kEffectMagnetic: {
      b.Unit(0, 1.5f, 64);
      b.Link(1.0f, At(3, 0, 0), 1.0f, 0.0f, 1.0f);
      b.Emitter(0.5f, 0.1f);
      const size_t nField = b.m_Motion.Constant({0, 2, 0, 0});
      b.m_Spec.vectorSources.push_back(nField);
      b.Integrator(b.Forces({b.InputForce(7, nField)}));
      break;
    }
    case kEffectDebris: {
      b.Unit(2, 1.5f, 64);
      b.Link(1.0f, At(0, 4, 1), 1.0f);
      b.Emitter(0.5f, 0.2f);
      const size_t nGravity = b.m_Motion.Force(0, {0, -9.8f, 0, 0});
      const size_t nTorque = b.m_Motion.Force(1, {0, 0, 3, 0});  // torque term 1: a spin about z
      const size_t terms[] = {nTorque};
      const size_t nRigid = b.m_Motion.TorqueList(13, terms);
      // Integrator 9: the inner integrator of forces embedded at +32, then the rigid-body step.
      const size_t n = b.m_Motion.Begin(9);
      b.m_Motion.U32(0);
      b.m_Motion.Field(n, 32);
      b.m_Motion.ForceIntegrator({&nGravity, 1});
      b.m_Motion.End(n);
      b.m_Motion.Point(n + 16, nRigid);
      b.Integrator(n);
      break;
    }
    default: {  // kEffectFountain
      b.Unit(0, 2.0f, 64);
      b.Link(1.0f, At(0, 7, 0), 1.0f);
      b.Emitter(0.5f, 0.05f);
      const size_t nGravity = b.m_Motion.Force(0, {0, -9.8f, 0, 0});
      b.Integrator(b.Forces({nGravity}));
      const float shell[] = {0.0f, 3.0f, 0.0f, 6.2831853f, 0.0f, 3.1415927f};
      b.Trigger(b.m_Motion.Trigger(0, 1, kEffectIdentity, 0, shell));
      break;
    }
  }
  return b.Finish();
}

std::vector<uint8_t> BuildEffectCatalogue() {
  CEffectDataWriter writer;
  for (uint32_t i = 0; i < kEffectCatalogueCount; ++i) {
    const size_t c = writer.AddContainer();
    writer.AddEffect(c, zeb2::kEffectKindParticle, {}, BuildEffectImage(i));
  }
  return writer.Build();
}

}  // namespace tools
