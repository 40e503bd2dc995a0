/*
 * Turns a buffer's volume, pan and 3D settings into linear gains, a left-right position and a
 * pitch ratio, and decodes PCM frames to float stereo. Volume, pan and the 3D cone share one
 * decibel conversion. The 3D path works in double precision: it brings the source into the
 * listener's axes, then takes distance, cone, position and Doppler in turn, with guards against
 * zero lengths and non-finite offsets. Nothing is kept between calls, so they can come in any
 * order.
 */
#include "platform/headless/sound_mix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::sound_mix {

namespace {

constexpr double kSpeedOfSound = 343.0;  // metres per second
constexpr float kMinus3dB = 0.70710678f;

struct SVec {
  double x, y, z;
};
SVec ToVec(const DSVECTOR& v) { return {v.x, v.y, v.z}; }
SVec Sub(const SVec& a, const SVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const SVec& a, const SVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
SVec Cross(const SVec& a, const SVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const SVec& v) { return std::sqrt(Dot(v, v)); }
SVec Scale(const SVec& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
bool Finite(const SVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Unit vector, or the fallback when the vector has no length.
SVec Normalised(const SVec& v, const SVec& fallback) {
  const double len = Length(v);
  // The threshold keeps a near-zero vector from being scaled up into noise. A NaN or infinite
  // length fails the test too, so a bad orientation still gives a usable axis.
  return len > 1e-12 && std::isfinite(len) ? Scale(v, 1.0 / len) : fallback;
}

float ReadSample(const uint8_t* p, uint32_t nBits) {
  switch (nBits) {
    // Unsigned bytes have their zero at 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
    case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<float>(v) / 32768.0f;
    }
    case 24: {
      // The three bytes, lowest first, fill the top of a 32-bit word so that the shift back by 8
      // spreads the sign: 00 00 80 becomes 0x80000000, then -8388608, and so -1.
      const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                             (static_cast<uint32_t>(p[2]) << 24)) >>
                        8;
      return static_cast<float>(v) / 8388608.0f;
    }
    case 32: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    default: return 0.0f;
  }
}

}  // namespace

float VolumeToGain(int32_t lVolume) {
  if (lVolume <= DSBVOLUME_MIN) return 0.0f;
  if (lVolume >= 0) return 1.0f;
  // Dividing by 2000 gives the exponent for an amplitude: -600 becomes 10^-0.3, about 0.5.
  return static_cast<float>(std::pow(10.0, lVolume / 2000.0));
}

SStereoGain PanToGains(int32_t lPan) {
  SStereoGain g;
  // A pan of 600 is passed on as an attenuation of -600, so the left drops to about 0.5 and the
  // right stays at 1.
  if (lPan > 0) g.fLeft = VolumeToGain(-lPan);
  if (lPan < 0) g.fRight = VolumeToGain(lPan);
  return g;
}

SStereoGain PositionToGains(float fPosition) {
  // A non-finite position counts as centred; 0.25 gives left 0.75 and right 1.
  const float p = std::isfinite(fPosition) ? std::clamp(fPosition, -1.0f, 1.0f) : 0.0f;
  SStereoGain g;
  g.fLeft = p > 0.0f ? 1.0f - p : 1.0f;
  g.fRight = p < 0.0f ? 1.0f + p : 1.0f;
  return g;
}

S3DMix Compute3D(const DS3DLISTENER& listener, const DS3DBUFFER& buffer, bool bMuteAtMaxDistance) {
  S3DMix mix;
  if (buffer.dwMode == DS3DMODE_DISABLE) return mix;

  const SVec front = Normalised(ToVec(listener.vOrientFront), {0, 0, 1});
  const SVec top = Normalised(ToVec(listener.vOrientTop), {0, 1, 0});
  // The order of the product matters in these axes: up (0,1,0) by ahead (0,0,1) gives right
  // (1,0,0), and swapping them would mirror the sides.
  const SVec right = Normalised(Cross(top, front), {1, 0, 0});
  const bool bHeadRelative = buffer.dwMode == DS3DMODE_HEADRELATIVE;

  // The source as seen from the listener, in world axes and in the listener's own.
  SVec offset = ToVec(buffer.vPosition);
  if (!bHeadRelative) offset = Sub(offset, ToVec(listener.vPosition));
  if (!Finite(offset)) return mix;
  SVec local = bHeadRelative ? offset : SVec{Dot(offset, right), Dot(offset, top), Dot(offset, front)};
  const double distance = Length(local);

  // Distance.
  const double minDistance = std::max(static_cast<double>(buffer.flMinDistance), 1e-9);
  const double maxDistance = std::max(static_cast<double>(buffer.flMaxDistance), minDistance);
  double gain = 1.0;
  if (distance > maxDistance && bMuteAtMaxDistance) {
    gain = 0.0;
  } else if (distance > minDistance) {
    const double d = std::min(distance, maxDistance);
    const double rolloff = std::clamp(static_cast<double>(listener.flRolloffFactor), 0.0, 10.0);
    // Minimum 1, rolloff 1 and distance 4 give 1 / (1 + 3) = 0.25; a rolloff of 0 leaves the gain
    // at 1.
    gain = minDistance / (minDistance + rolloff * (d - minDistance));
  }

  // Cone: the angle between the cone's axis and the way from the source to the listener.
  if (distance > 1e-9 && buffer.dwInsideConeAngle < DS3D_MAXCONEANGLE) {
    const SVec axis = Normalised(ToVec(buffer.vConeOrientation), {0, 0, 1});
    // In the frame the position was given in.
    const SVec toListener = Scale(offset, -1.0 / Length(offset));
    const double angle = std::acos(std::clamp(Dot(axis, toListener), -1.0, 1.0)) * 180.0 / M_PI;
    const double inside = buffer.dwInsideConeAngle / 2.0;
    const double outside = std::max(inside, buffer.dwOutsideConeAngle / 2.0);
    double millibels = 0.0;
    if (angle >= outside) {
      millibels = buffer.lConeOutsideVolume;
    } else if (angle > inside) {
      // Reached only with outside larger than inside, so the divisor is positive. Half angles of
      // 45 and 90, an outside volume of -1000 and an angle of 67.5 give -500, a gain of about
      // 0.56.
      millibels = buffer.lConeOutsideVolume * (angle - inside) / (outside - inside);
    }
    gain *= VolumeToGain(static_cast<int32_t>(std::lround(millibels)));
  }
  mix.fGain = static_cast<float>(gain);

  // Position around the listener.
  if (distance > 1e-9) mix.fPosition = static_cast<float>(std::clamp(local.x / distance, -1.0, 1.0));

  // Doppler, along the line from the listener to the source.
  const double doppler = std::clamp(static_cast<double>(listener.flDopplerFactor), 0.0, 10.0);
  const double metresPerUnit = static_cast<double>(listener.flDistanceFactor);
  if (distance > 1e-9 && doppler > 0.0 && metresPerUnit > 0.0 && std::isfinite(metresPerUnit)) {
    const SVec u = Scale(offset, 1.0 / Length(offset));
    const SVec sourceVelocity = ToVec(buffer.vVelocity);
    // Head-relative sources move with the listener: only their own speed counts.
    const SVec listenerVelocity = bHeadRelative ? SVec{0, 0, 0} : ToVec(listener.vVelocity);
    if (Finite(sourceVelocity) && Finite(listenerVelocity)) {
      const double c = kSpeedOfSound;
      // Positive speeds point from the listener towards the source, so vl raises the pitch and vs
      // lowers it. The limits keep the divisor at c / 2 or more. A still listener and a source
      // receding at 34.3 m/s give 343 / 377.3, about 0.91.
      const double vl = std::clamp(Dot(listenerVelocity, u) * metresPerUnit * doppler, -c / 2, c / 2);
      const double vs = std::clamp(Dot(sourceVelocity, u) * metresPerUnit * doppler, -c / 2, c / 2);
      mix.dPitch = std::clamp((c + vl) / (c + vs), 0.5, 2.0);
    }
  }
  return mix;
}

void ReadFrame(const uint8_t* pFrame, uint32_t nChannels, uint32_t nBitsPerSample, float* pLeft, float* pRight) {
  const uint32_t nBytes = nBitsPerSample / 8;
  if (nChannels <= 1) {
    *pLeft = *pRight = ReadSample(pFrame, nBitsPerSample);
    return;
  }
  float l = ReadSample(pFrame, nBitsPerSample);
  float r = ReadSample(pFrame + nBytes, nBitsPerSample);
  for (uint32_t c = 2; c < nChannels; ++c) {
    const float v = ReadSample(pFrame + c * nBytes, nBitsPerSample) * kMinus3dB;
    if (c == 2) {
      l += v;
      r += v;
    } else if (c == 3) {
      continue;  // low frequencies: a stereo output has no place for them
    } else if (c % 2 == 0) {
      l += v;
    } else {
      r += v;
    }
  }
  *pLeft = l;
  *pRight = r;
}

}  // namespace plat::sound_mix
