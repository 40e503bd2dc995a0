// The arithmetic of mixing sound buffers into one stereo output: attenuations and pan
// to linear gains, the 3D model (distance, cone, position around the listener,
// Doppler) and reading frames of the PCM formats buffers hold. No state: the device
// (sound.cpp) applies these to its buffers.
#pragma once

#include <cstdint>

#include "platform/sound.h"

namespace plat::sound_mix {

// Attenuation in hundredths of a decibel (DSBVOLUME_MIN..0) to a linear gain;
// DSBVOLUME_MIN and below is silence.
float VolumeToGain(int32_t lVolume);

// Pan in hundredths of a decibel (DSBPAN_LEFT..DSBPAN_RIGHT): the side away from the
// pan is attenuated by its size, the other stays whole.
struct SStereoGain {
  float fLeft = 1.0f;
  float fRight = 1.0f;
};
SStereoGain PanToGains(int32_t lPan);

// What the 3D settings make of a mono buffer. Coordinates are left-handed (x right,
// y up, z ahead), as the buffers and listener take them.
// - Distance: whole within the minimum distance; beyond it the gain is
//   min / (min + rolloff × (d − min)), d held at the maximum distance (silence past it
//   with DSBCAPS_MUTE3DATMAXDISTANCE).
// - Cone: whole inside half the inside angle, the outside volume beyond half the
//   outside angle, in between interpolated in decibels.
// - Position: the sine of the angle to the listener's right, -1 (left) .. 1 (right);
//   the far side is attenuated linearly down to silence at the full side.
// - Doppler: frequency ratio from the speeds along the line between listener and
//   source (sound at 343 m/s, the distance factor giving metres per unit), scaled by
//   the Doppler factor and kept within 0.5 .. 2.
// Head-relative mode takes the position as seen from the listener; the disabled mode
// gives the buffer unchanged (gain 1, centred, ratio 1).
struct S3DMix {
  float fGain = 1.0f;
  float fPosition = 0.0f;
  double dPitch = 1.0;
};
S3DMix Compute3D(const DS3DLISTENER& listener, const DS3DBUFFER& buffer, bool bMuteAtMaxDistance);

// Gains of a position -1 (left) .. 1 (right).
SStereoGain PositionToGains(float fPosition);

// One frame of a buffer as left and right samples in -1..1. Mono goes to both sides;
// with more than two channels the centre (third) joins both sides at -3 dB, the
// low-frequency channel (fourth) is left out and the others go left and right in turn
// at -3 dB. Bits: 8 (unsigned), 16, 24 or 32 (signed).
void ReadFrame(const uint8_t* pFrame, uint32_t nChannels, uint32_t nBitsPerSample, float* pLeft, float* pRight);

}  // namespace plat::sound_mix
