// Effect definitions whose per-particle or per-try loops run a given count, written with
// the project's effect writers, shared by the work-bound tests and the particle-work
// benchmark: one unit of billboards (capacity 4,096) fed by a point-shape emitter of rate
// 1e9 an update through a link of count 64, each running one of the loops the file
// decides:
//   - TrackEvents: every particle (never dying) runs a 32-entry track table naming one
//     event track of n events, all at -FLT_MAX (every apply walks all of them);
//   - TrackTerms: the same with one scalar track of an n-term sum;
//   - Forces: every particle runs n force entries (at most the motion tree's reach less
//     its integrator, 1,023) naming one expression force of a 1-term vector sum;
//   - ForceTerms: 1,023 force entries naming one expression force of an n-term sum;
//   - AttributeOps: every spawn try (of particles that die in their first step) runs 64
//     attribute operations, each evaluating the link's n-term mass expression.
// The sums' terms may be the dearest kinds instead of immediates. LargestLoadableCount
// finds the largest n whose definition the load takes.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/effect_data_validator.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/expression/effect_expression_ops.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_motion_validator.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_unit.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_motion_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace test_support {

enum class EParticleWork { TrackEvents, TrackTerms, Forces, ForceTerms, AttributeOps };
// What each term of the sums is: an immediate (two words); a 16-octave noise of one; a
// random draw under the effect lock; the dot product of a register vector turned by the
// product of the two register matrices and another register vector (the dearest terms).
enum class EParticleTerm { Immediate, Noise, Random, Matrix };

inline const char* ParticleWorkName(EParticleWork e) {
  switch (e) {
    case EParticleWork::TrackEvents: return "TrackEvents";
    case EParticleWork::TrackTerms: return "TrackTerms";
    case EParticleWork::Forces: return "Forces";
    case EParticleWork::ForceTerms: return "ForceTerms";
    default: return "AttributeOps";
  }
}

inline constexpr uint32_t kParticleWorkCapacity = 4096;
inline constexpr uint32_t kParticleWorkTrackEntries = zeb2::kEffectTrackTableMost;
inline constexpr uint32_t kParticleWorkForceEntries = zeb2::kEffectMotionMaxReach - 1;
inline constexpr uint32_t kParticleWorkOps = zeb2::kEffectAttributeOpsMost;

// Where the particle keeps its position, velocity and mass (attributes 9, 10, 27), and
// the offset of its age (kinds 0 and 1: the frame-animation state's age).
inline constexpr int32_t kParticleWorkPositionAt = 96;
inline constexpr int32_t kParticleWorkVelocityAt = 112;
inline constexpr int32_t kParticleWorkMassAt = 128;
inline constexpr size_t kParticleWorkAgeAt = 92;

inline std::vector<uint8_t> ParticleWorkDefinition(EParticleWork eKind, uint32_t dwCount,
                                                   EParticleTerm eTerm = EParticleTerm::Immediate) {
  using namespace zeb2;
  std::vector<uint8_t> bytes;
  tools::CEffectEmitWriter emit(&bytes);
  tools::CEffectMotionWriter motion(&bytes);
  tools::CEffectElementWriter elements(&bytes);
  tools::SEffectImageSpec spec;

  tools::SEffectUnitSpec unit;
  unit.dwCapacityA = 1;
  unit.dwCapacityB = kParticleWorkCapacity;
  unit.attributes = {{9, kParticleWorkPositionAt}, {10, kParticleWorkVelocityAt}, {27, kParticleWorkMassAt}};
  const bool bOps = eKind == EParticleWork::AttributeOps;
  if (bOps) {
    // Particles that die in their first step: the tries are the work.
    unit.byLifeFlags = kEffectLifeKillAtAge;
    unit.fLife = 0.0f;
    unit.ops.assign(dwCount == 0 ? 0 : kParticleWorkOps, {5, 1});
  } else {
    unit.ops = {{5, 1}};  // the mass, so that the forces run
  }
  const size_t nUnit = tools::WriteEffectUnit(&bytes, unit).nUnitAt;
  spec.units.push_back(nUnit);

  auto table = [&](size_t nTarget, uint32_t dwEntries) {
    tools::ByteWriter w(&bytes);
    w.AlignTo(4);
    const size_t nTable = w.GetSize();
    for (uint32_t i = 0; i < dwEntries; ++i) w.WriteI32(static_cast<int32_t>(int64_t(nTarget) - int64_t(w.GetSize())));
    return nTable;
  };
  auto point = [&](size_t nField, size_t nTarget) {
    tools::ByteWriter(&bytes).PutI32At(nField, static_cast<int32_t>(int64_t(nTarget) - int64_t(nField)));
  };
  auto sum = [&](uint32_t dwTerms) {
    tools::CEffectExpressionWriter e(&bytes);
    e.Op(kEffectScalarSum).Word(dwTerms);
    for (uint32_t i = 0; i < (dwTerms == 0 ? 1 : dwTerms); ++i) {
      switch (eTerm) {
        case EParticleTerm::Noise:
          e.Op(kEffectScalarNoise).Immediate(0.5f).Float(1.0f).Word(16);
          break;
        case EParticleTerm::Random:
          e.Op(kEffectScalarRandom).Float(0.0f).Float(1.0f);
          break;
        case EParticleTerm::Matrix:
          e.Op(kEffectScalarDot).Op(kEffectVectorTransform).Op(kEffectVectorRegisterV0);
          e.Op(kEffectMatrixProduct).Op(kEffectMatrixRegisterM0).Op(kEffectMatrixRegisterM1);
          e.Op(kEffectVectorRegisterV0 + 1);
          break;
        default:
          e.Immediate(0.0f);
          break;
      }
    }
  };

  switch (eKind) {
    case EParticleWork::TrackEvents:
    case EParticleWork::TrackTerms: {
      size_t nTrack;
      if (eKind == EParticleWork::TrackEvents) {
        const std::vector<tools::EffectEvent> events(dwCount, {-FLT_MAX, 0.0f});
        nTrack = elements.EventTrack(5, 36, static_cast<int32_t>(kParticleWorkAgeAt), events);
      } else {
        nTrack = elements.BeginTrack(4, 36);
        sum(dwCount);
        elements.EndTrack(nTrack);
      }
      tools::ByteWriter(&bytes).PutU32At(nUnit + kEffectUnitTrackCountAt, kParticleWorkTrackEntries);
      point(nUnit + kEffectUnitTrackTableAt, table(nTrack, kParticleWorkTrackEntries));
      break;
    }
    case EParticleWork::Forces:
    case EParticleWork::ForceTerms: {
      const size_t nForce = motion.Begin(15);
      motion.Field(nForce, kEffectMotionStreamAt);
      {
        const uint32_t dwTerms = eKind == EParticleWork::Forces ? 1 : dwCount;
        tools::CEffectExpressionWriter e(&bytes);
        e.Op(kEffectVectorWeightedSum).Word(dwTerms);
        for (uint32_t i = 0; i < (dwTerms == 0 ? 1 : dwTerms); ++i) e.Op(kEffectVectorRegisterV0).Float(0.0f);
      }
      motion.End(nForce);
      const uint32_t dwEntries = eKind == EParticleWork::Forces ? dwCount : kParticleWorkForceEntries;
      const std::vector<size_t> forces(dwEntries, nForce);
      motion.Point(nUnit + tools::kEffectUnitWriterIntegratorAt, motion.ForceIntegrator(forces));
      break;
    }
    default:
      break;
  }

  // The link: count 64, the mass expression (an n-term sum for the operations, else 1).
  const size_t nLink = emit.SpawnLink({}, nUnit);
  spec.spawnLinks.push_back(nLink);
  tools::CEffectExpressionWriter count(&bytes);
  const size_t nCount = count.ExpressionBlockHead();
  count.Immediate(64.0f);
  emit.PointExpression(nLink + tools::kEffectSpawnLinkWriterCountAt, nCount);
  tools::CEffectExpressionWriter mass(&bytes);
  const size_t nMass = mass.ExpressionBlockHead();
  if (bOps)
    sum(dwCount);
  else
    mass.Immediate(1.0f);
  emit.PointExpression(nLink + kEffectSpawnLinkMassAt, nMass);

  const size_t nPoint = elements.Shape(10, {});
  tools::SEffectEmitterSpec emitter;
  emitter.fRate = 1e9f;
  const size_t links[] = {nLink};
  spec.emitters.push_back(emit.Emitter(emitter, nPoint, links, {}));
  tools::FinishEffectImage(&bytes, emit.ImageAt(), spec);
  tools::CEffectDataWriter writer;
  writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, bytes);
  return writer.Build();
}

// The largest count whose definition passes the load check (the check refuses one whose
// particle's step or try alone costs more than an update may spend).
inline uint32_t LargestLoadableCount(EParticleWork eKind, EParticleTerm eTerm = EParticleTerm::Immediate) {
  auto loads = [&](uint32_t n) {
    const std::vector<uint8_t> file = ParticleWorkDefinition(eKind, n, eTerm);
    return zeb2::ValidateEffectData(file.data(), file.size());
  };
  const uint32_t dwMost = eKind == EParticleWork::Forces ? kParticleWorkForceEntries : 1u << 24;
  // Doubling to the first count refused, then halving between.
  uint32_t dwLow = 0, dwHigh = 1;
  while (loads(dwHigh)) {
    dwLow = dwHigh;
    if (dwHigh >= dwMost) return dwMost;
    dwHigh = dwHigh * 2 < dwMost ? dwHigh * 2 : dwMost;
  }
  while (dwHigh - dwLow > 1) {
    const uint32_t dwMid = dwLow + (dwHigh - dwLow) / 2;
    (loads(dwMid) ? dwLow : dwHigh) = dwMid;
  }
  return dwLow;
}

}  // namespace test_support
