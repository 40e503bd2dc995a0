// A small catalogue of complete particle effects, written by the project's writers, for
// fixtures, fuzz seeds and the sample data: each one image with its emitter, spawn link
// and unit (and the motion records it shows), and a file holding them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

enum EEffectCatalogueEntry : uint32_t {
  kEffectSparks = 0,      // a burst of sparks thrown up and falling under gravity
  kEffectSmoke = 1,       // a rising column slowed by drag and stirred by noise
  kEffectSwirl = 2,       // particles carried round a vortex source
  kEffectMagnetic = 3,    // charged particles bent by a magnetic field
  kEffectDebris = 4,      // oriented debris spinning under a torque
  kEffectFountain = 5,    // a fountain whose drops die leaving a sphere
  kEffectFirework = 6,    // rockets (a group) bursting into sparks (a kind-0 child) and ribbons
  kEffectBlade = 7,       // a sword swing: a blade sweeping round its hilt
  kEffectLineTrail = 8,   // thrown particles leaving line trails
  kEffectCatalogueCount = 9,
};

// Particle layout of the catalogue's units: the attributes from the kind's fixed part on.
struct SEffectCatalogueLayout {
  uint32_t dwBase;  // 96 for kinds 0 and 1, 144 for kind 2
  int32_t At(uint32_t dwRelative) const { return static_cast<int32_t>(dwBase + dwRelative); }
};

// One entry's particle-system image (the payload of a kind-1 record). The catalogue is
// made at unit scale; fSizeScale multiplies its particles' sizes and strips' widths (the
// sample data's battle effects are seen from hundreds of units away).
std::vector<uint8_t> BuildEffectImage(uint32_t dwEntry, float fSizeScale = 1.0f);
// An effect file of one container per entry, one effect each.
std::vector<uint8_t> BuildEffectCatalogue();

}  // namespace tools
