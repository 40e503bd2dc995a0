// The check an effect definition image passes before anything of it is kept: after it
// the engine reads the image in place, trusting its counts and offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/object/effect_work_budget.h"

namespace zeb2 {

// True when the nSize bytes at pImage (4-byte aligned) are an effect file the engine
// can run:
//   - the header: magic "XF1G", a version from "4100" to "6100", a total size of at
//     least 16 and equal to nSize, a container offset table inside the image;
//   - every container entry: a 4-byte aligned offset, the 84-byte entry and all its
//     effect records inside the image, sharing no byte with another container;
//   - every effect record: its kind word and 80-byte head inside the image, a kind
//     the engine has (1, the particle effect), and its payload: for kind 1 the image
//     size word, at least 4 and a multiple of 4, the image inside the file, and the
//     image passing ValidateEffectParticleImage (its head, its four lists and every
//     element's family check).
// With pClasses (EffectImageClassBytes(nSize) bytes), the classes of the file's bytes
// (element/effect_write_gate.h) on success: each particle image's as its check found
// them, every other byte free. With pWork, what each particle image's records cost at
// most (particles/effect_image_work.h), each at its offset in the file, sorted.
bool ValidateEffectData(const uint8_t* pImage, size_t nSize, uint8_t* pClasses = nullptr,
                        std::vector<S_EFFECT_RECORD_WORK>* pWork = nullptr);

}  // namespace zeb2
