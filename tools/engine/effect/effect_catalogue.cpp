#include "tools/engine/effect/effect_catalogue.h"

#include "engine/effect/data/effect_file_format.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_group_writer.h"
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
constexpr size_t kUnitIntegratorAt = 292;
constexpr size_t kUnitTrackCountAt = 296;
constexpr size_t kUnitTrackTableAt = 300;
constexpr size_t kUnitTriggerAt = 316;
// Spawn-link expression fields: mass, life (attribute 4), drag, charge.
constexpr size_t kLinkMassAt = 64;
constexpr size_t kLinkLifeAt = 68;
constexpr size_t kLinkDragAt = 72;
constexpr size_t kLinkChargeAt = 80;
// The emitters' frames follow link-table entry 0, the container itself, so an effect's
// particles are born where the effect is placed.
constexpr int32_t kContainerLink = 0;

class CBuilder {
 public:
  explicit CBuilder(float fSizeScale = 1.0f)
      : m_fSizeScale(fSizeScale), m_Emit(&m_Bytes), m_Motion(&m_Bytes), m_Elements(&m_Bytes) {}

  size_t Unit(uint32_t dwKind, float fLife, uint32_t dwCapacity, bool bChild = false, float fSize = 0.15f) {
    m_Layout.dwBase = dwKind == 2 ? 144 : 96;
    SEffectUnitSpec spec;
    spec.dwKind = dwKind;
    spec.dwCapacityA = 1;
    spec.dwCapacityB = dwCapacity;
    spec.dwParticleSize = m_Layout.dwBase + kAttributeBytes + (bChild ? 16 : 0);
    spec.byLifeFlags = 1;  // die at the end of life
    spec.fLife = fLife;
    spec.attributes = {{6, m_Layout.At(kWorld)},      {10, m_Layout.At(kVelocity)},  {12, m_Layout.At(kFrame)},
                       {27, m_Layout.At(kMass)},      {9, m_Layout.At(kPosition)},   {28, m_Layout.At(kDrag)},
                       {29, m_Layout.At(kCharge)},    {3, m_Layout.At(kNoiseTime)},  {52, m_Layout.At(kCounter)},
                       {11, m_Layout.At(kSpin)},      {16, m_Layout.At(kInertia)},   {7, m_Layout.At(kLocal)},
                       {8, m_Layout.At(kInverse)}};
    // Start values: the billboard's own fields, the spawn point and frame, the velocity,
    // mass, drag and charge from the link.
    // The spawn frame (mode 2) lies in the emitter frame's space, which follows the container.
    spec.ops = {{0, static_cast<int16_t>(dwKind == 2 ? 1 : 0)}, {1, 2}, {2, 2}, {5, 1}, {5, 2}, {5, 3}};
    if (bChild) {
      // A group's child: it keeps its group particle as parent and dies with it.
      spec.attributes.push_back({26, m_Layout.At(kAttributeBytes)});
      spec.ops.push_back({4, 0});
    }
    m_nUnit = WriteEffectUnit(&m_Bytes, spec).nUnitAt;
    (bChild ? m_Spec.nestedUnits : m_Spec.units).push_back(m_nUnit);
    // The drawn position follows the world position (a vector track into the item); the
    // drawn width and height are the effect's size (scalar tracks).
    const size_t nTrack = m_Elements.BeginTrack(17, dwKind == 2 ? 112 : 64);
    CEffectExpressionWriter e(&m_Bytes);
    e.Op(0).Op(2).Word(static_cast<uint32_t>(m_Layout.At(kWorld)));
    m_Elements.EndTrack(nTrack);
    std::vector<size_t> tracks = {nTrack};
    for (int32_t nAt : {36, 40}) {
      const size_t nSize = m_Elements.BeginTrack(4, nAt);
      CEffectExpressionWriter(&m_Bytes).Immediate(fSize * m_fSizeScale);
      m_Elements.EndTrack(nSize);
      tracks.push_back(nSize);
    }
    Tracks(tracks);
    return m_nUnit;
  }
  size_t Scalar(float f) {
    CEffectExpressionWriter e(&m_Bytes);
    const size_t nStream = e.ExpressionBlockHead();
    e.Immediate(f);
    return nStream;
  }
  // A link into the unit: count per request, a velocity (a point shape), mass, drag, charge.
  size_t Link(float fCount, const EffectMatrix& mVelocity, float fMass, float fDrag = 0.0f, float fCharge = 0.0f,
              float fSpread = 0.2f, bool bOwn = false) {
    m_nLink = m_Emit.SpawnLink({}, m_nUnit);
    if (!bOwn) m_Spec.spawnLinks.push_back(m_nLink);
    m_Emit.PointExpression(m_nLink + kEffectSpawnLinkWriterCountAt, Scalar(fCount));
    const size_t nShape = m_Elements.Shape(1, std::vector<float>{fSpread, fSpread, fSpread}, mVelocity);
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
    spec.afInitial.fill(1.0f);  // W5, the speed its links give their particles, among them
    spec.nLinkA = kContainerLink;
    const size_t links[] = {m_nLink};
    const size_t nAt = m_Emit.Emitter(spec, nShape, links, {});
    m_Spec.emitters.push_back(nAt);
    return nAt;
  }
  void Integrator(size_t nAt) { m_Motion.Point(m_nUnit + kUnitIntegratorAt, nAt); }
  // Gravity of g as the unit's integrator (a group's sits at its own place).
  void Gravity(float g, size_t nIntegratorAt = kUnitIntegratorAt) {
    const size_t nForce = m_Motion.Force(0, {0, -g, 0, 0});
    m_Motion.Point(m_nUnit + nIntegratorAt, m_Motion.ForceIntegrator({&nForce, 1}));
  }
  // Gravity moving a child's position in its parent's frame, its world position
  // following the parent (integrator 6 round the force integrator).
  void ParentGravity(float g) {
    const size_t nForce = m_Motion.Force(0, {0, -g, 0, 0});
    const size_t n = m_Motion.Begin(6);
    m_Motion.Field(n, 16);
    m_Motion.ForceIntegrator({&nForce, 1});
    m_Motion.End(n);
    m_Motion.Point(m_nUnit + kUnitIntegratorAt, n);
  }
  // A strip unit (kinds 4 to 6) whose particles take their item, frame animation and
  // colour from the template, their world position from the spawn, their width and
  // opacity from the template and the link, their first history point; with a velocity,
  // mass and parent when it moves.
  size_t Strip(uint32_t dwKind, uint16_t wPoints, float fSpacing, float fWidth, float fLife, uint32_t dwCapacity,
               bool bMoving, bool bChild) {
    SEffectUnitSpec spec;
    spec.dwKind = dwKind;
    spec.dwCapacityB = dwCapacity;
    spec.wPoints = wPoints;
    spec.fSpacing = fSpacing;
    spec.fDecay = 1.0f;
    spec.fWidth = fWidth * m_fSizeScale;
    spec.fLife = fLife;
    spec.byLifeFlags = 1;
    const bool bBlade = dwKind == 6;
    const uint32_t dwAt = bBlade ? 224 + 48u * wPoints : 128 + 32u * wPoints;
    spec.dwParticleSize = dwAt + 48;
    const int32_t n = static_cast<int32_t>(dwAt);
    // The drawn position is the world position of a child, else the moved position.
    spec.attributes = {{bChild ? 6u : 9u, bBlade ? 96 : 48}, {30, bBlade ? 124 : 76}, {36, bBlade ? 120 : 72}};
    if (bChild) spec.attributes.push_back({9, n + 32});
    spec.ops = {{0, static_cast<int16_t>(bBlade ? 5 : dwKind == 4 ? 3 : 4)}, {1, 1}, {6, 1}, {11, 3}};
    if (dwKind == 5) {
      spec.attributes.push_back({4, 88});  // variant 4 leaves the life to the link
      spec.ops.push_back({5, 0});
    }
    if (bMoving) {
      spec.attributes.insert(spec.attributes.end(), {{10, n}, {27, n + 16}, {28, n + 24}});
      spec.ops.insert(spec.ops.end(), {{2, 2}, {5, 1}, {5, 2}});
    }
    if (bChild) {
      spec.attributes.push_back({26, n + 20});
      spec.ops.push_back({4, 0});
    }
    spec.ops.push_back({16, static_cast<int16_t>(bBlade ? 1 : 0)});
    m_nUnit = WriteEffectUnit(&m_Bytes, spec).nUnitAt;
    (bChild ? m_Spec.nestedUnits : m_Spec.units).push_back(m_nUnit);
    return m_nUnit;
  }
  void Trigger(size_t nAt) { m_Motion.Point(m_nUnit + kUnitTriggerAt, nAt); }
  // An integrator of forces already written, moving the position in the spawn frame
  // with the world position following (integrator 5 round the force integrator).
  size_t Forces(std::vector<size_t> forces) {
    const size_t n = m_Motion.Begin(5);
    m_Motion.Field(n, 16);
    m_Motion.ForceIntegrator(forces);
    m_Motion.End(n);
    return n;
  }
  // A force of a kind whose input (at +16) samples a source (input kind 0).
  size_t InputForce(uint32_t dwKind, size_t nSource) {
    const size_t n = m_Motion.Begin(dwKind);
    m_Motion.Input(0, nSource);
    m_Motion.End(n);
    return n;
  }
  // The unit's parameter tracks (a table written here).
  void Tracks(std::vector<size_t> tracks) {
    m_Bytes.resize((m_Bytes.size() + 3) & ~size_t{3});
    const size_t nTable = m_Bytes.size();
    m_Bytes.resize(nTable + 4 * tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) m_Motion.Point(nTable + 4 * i, tracks[i]);
    ByteWriter(&m_Bytes).PutU32At(m_nUnit + kUnitTrackCountAt, static_cast<uint32_t>(tracks.size()));
    m_Motion.Point(m_nUnit + kUnitTrackTableAt, nTable);
  }
  std::vector<uint8_t> Finish(uint16_t wEndingMode = 1, float fEndingTime = 1.0f) {
    m_Spec.wEndingMode = wEndingMode;
    m_Spec.fEndingTime = fEndingTime;
    FinishEffectImage(&m_Bytes, m_Emit.ImageAt(), m_Spec);
    return m_Bytes;
  }

  float m_fSizeScale;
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

// Rockets climbing under a light gravity; at the age of 0.7 each bursts (an event track
// on its sub-emitters' rates) into 24 sparks and 8 ribbons thrown out in every direction,
// its children; the rocket goes once they are gone.
std::vector<uint8_t> BuildFirework(float fSizeScale) {
  CBuilder b(fSizeScale);
  b.Unit(0, 0.8f, 96, true, 0.25f);
  b.ParentGravity(4.0f);
  const size_t nSparks = b.m_nUnit;
  const size_t nSparkLink = b.Link(1.0f, At(0, 0, 0), 1.0f, 0.0f, 0.0f, 5.0f, true);
  const size_t nRibbons = b.Strip(4, 8, 0.04f, 0.08f, 1.0f, 32, true, true);
  b.ParentGravity(4.0f);
  const size_t nRibbonLink = b.Link(1.0f, At(0, 0, 0), 1.0f, 0.0f, 0.0f, 4.0f, true);

  SEffectGroupSpec group;
  group.dwCapacityB = 16;
  group.byGroupFlags = 1u | (1u << 5);  // die at the end of life, and once finished
  group.rates = {0.0f, 0.0f};
  const int32_t a = static_cast<int32_t>(EffectGroupWriterAttributesAt(2));
  // The moved position is the translation of the source matrix the frame follows.
  group.attributes = {{5, 16}, {9, 64}, {4, 308}, {10, a}, {27, a + 16}, {28, a + 20}};
  group.ops = {{0, 2}, {1, 8}, {2, 2}, {5, 0}, {5, 1}, {5, 2}};
  b.m_nUnit = WriteEffectGroup(&b.m_Bytes, group).nUnitAt;
  b.m_Spec.units.push_back(b.m_nUnit);
  const size_t nGroup = b.m_nUnit;
  b.Gravity(2.0f, kEffectGroupWriterIntegratorAt);
  const EffectEvent sparks[] = {{0.7f, 24.0f}};
  const EffectEvent ribbons[] = {{0.7f, 8.0f}};
  const size_t tracks[] = {b.m_Elements.EventTrack(5, 320, 304, sparks), b.m_Elements.EventTrack(5, 332, 304, ribbons)};
  const size_t nPoint = b.m_Elements.Shape(10, {});
  const size_t sparkLinks[] = {nSparkLink};
  const size_t ribbonLinks[] = {nRibbonLink};
  const size_t subs[] = {WriteEffectSubEmitter(&b.m_Bytes, nGroup, 0, 0, nPoint, sparkLinks),
                         WriteEffectSubEmitter(&b.m_Bytes, nGroup, 0, 1, nPoint, ribbonLinks)};
  const size_t links[] = {nSparkLink, nRibbonLink};
  const size_t children[] = {nSparks, nRibbons};
  WriteEffectGroupTables(&b.m_Bytes, nGroup, subs, links, children, {}, tracks);

  b.Link(1.0f, At(0, 7, 0), 1.0f, 0.0f, 0.0f, 1.0f);
  b.m_Emit.PointExpression(b.m_nLink + kLinkLifeAt, b.Scalar(2.5f));
  b.Emitter(0.05f, 1.0f);
  return b.Finish();
}

}  // namespace

std::vector<uint8_t> BuildEffectImage(uint32_t dwEntry, float fSizeScale) {
  CBuilder b(fSizeScale);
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
    case kEffectFirework:
      return BuildFirework(fSizeScale);
    case kEffectBlade: {
      // The blade sweeps its direction round the hilt: (cos, sin) of 3 x age - 1.5.
      b.Strip(6, 12, 0.02f, 1.2f, 0.9f, 4, false, false);
      const size_t nTrack = b.m_Elements.BeginTrack(17, 64);
      CEffectExpressionWriter e(&b.m_Bytes);
      e.Op(19);
      for (uint32_t op : {23u, 22u}) e.Op(op).Op(11).Op(14).ContextFloat(156).Float(3.0f).Float(-1.5f);
      e.Immediate(0.0f).Word(0);
      b.m_Elements.EndTrack(nTrack);
      b.Tracks({nTrack});
      b.Link(1.0f, At(0, 0, 0), 1.0f, 0.0f, 0.0f, 0.0f);
      SEffectEmitterSpec spec;
      spec.dwFlags = (1u << 4) | (1u << 5) | 1u;  // a rate per second
      spec.fRate = 1.2f;
      spec.afInitial.fill(1.0f);
      spec.nLinkA = kContainerLink;
      const size_t links[] = {b.m_nLink};
      b.m_Spec.emitters.push_back(b.m_Emit.Emitter(spec, b.m_Elements.Shape(10, {}), links, {}));
      break;
    }
    case kEffectLineTrail: {
      b.Strip(5, 16, 0.03f, 0.02f, 1.5f, 24, true, false);
      b.Link(1.0f, At(1.5f, 5, 0), 1.0f, 0.0f, 0.0f, 0.8f);
      b.m_Emit.PointExpression(b.m_nLink + kLinkLifeAt, b.Scalar(1.5f));
      b.Emitter(0.1f, 0.1f);
      b.Gravity(9.8f);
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
