// The loading screen's side of work on the background job, for tests that check the job
// reaches the device only inside hand-overs.
#pragma once

#include <cstdint>

#include "app/core/background_job.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/os.h"

namespace test_support {

// Until the started job is done: device work of the main thread (a render state that
// flips each frame) between the job's hand-overs, and a millisecond's sleep, which lets
// the virtual clock move for the job's waits. The number of frames served.
inline uint32_t ServeJobLikeLoadingScreen(zeb2::CDX9GraphicsDevice* pDevice) {
  uint32_t uFrames = 0;
  while (!IsBackgroundJobDone()) {
    pDevice->SetAlphaBlendEnable((uFrames & 1u) != 0);
    ServeBackgroundJobDeviceAccess();
    ++uFrames;
    plat::Sleep(1);
  }
  return uFrames;
}

}  // namespace test_support
