/*
 * Turns a player's input record into the command an actor acts on: action bits, stick axes, world
 * axes and a yaw. For an actor, the block is copied out by GetActorCommand, filled from the
 * record, and copied back by SetActorCommand. The stick bytes pass through the view's matrix into
 * whole-number world axes, and the yaw is then taken from those axes, so the axes have to be set
 * before UpdatePadDirection runs. The last functions convert direction vectors to angles and stand
 * apart from the command.
 */
#include "actor/core/pad_command.h"

#include <algorithm>
#include <cmath>

#include "app/input/input_system.h"
#include "view/core/view.h"

namespace {

// The stick byte as an offset from rest: −127 to 128.
float StickOffset(uint32_t dwByte) { return static_cast<float>(static_cast<int32_t>(dwByte & 0xffu) - 127); }

// Clamped to −127..127 and cut to a whole number through a signed byte.
int16_t StickAxis(float f) { return static_cast<int16_t>(static_cast<int8_t>(std::clamp(f, -127.0f, 127.0f))); }

// Clamped to −127..127 and truncated.
int16_t WorldAxis(float f) {
  // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
  // becomes 0 here.
  if (!(f == f)) return 0;
  return static_cast<int16_t>(std::clamp(f, -127.0f, 127.0f));
}

void AxesFromDirection(float fDirection, int16_t* pnA, int16_t* pnB) {
  // The exact comparison works because UpdatePadDirection stores this same constant, and atan2
  // stays within −π to π. A yaw of π/2 gives 127 and 0.
  if (fDirection == kActTwoPi) {
    *pnA = 0;
    *pnB = 0;
    return;
  }
  *pnA = static_cast<int16_t>(std::sin(fDirection) * 127.0f);
  *pnB = static_cast<int16_t>(std::cos(fDirection) * 127.0f);
}

}  // namespace

void ReadPlayerPadState(S_PAD_COMMAND* pCommand) {
  // On this return the command keeps its previous actions and axes; they are not reset to rest.
  if (pCommand == nullptr || pCommand->m_nPlayer < 0 || pCommand->m_nPlayer >= 2 || pCommand->m_pView == nullptr) {
    return;
  }
  const S_INPUT_RECORD& record = GetInputRecord(static_cast<uint32_t>(pCommand->m_nPlayer));
  pCommand->SetActions(record.held);
  ConvertStickBytesToWorldDirection(pCommand, static_cast<uint32_t>(record.moveX), static_cast<uint32_t>(record.moveY));
}

void ReadPlayerPadState(CActData* pActor) {
  if (pActor == nullptr) return;
  S_PAD_COMMAND command = GetActorCommand(*pActor);
  ReadPlayerPadState(&command);
  SetActorCommand(pActor, command);
}

S_PAD_COMMAND GetActorCommand(const CActData& actor) {
  S_PAD_COMMAND command;
  command.m_adwActions[0] = actor.m_adwStateFlags[0];
  command.m_adwActions[1] = actor.m_adwStateFlags[1];
  command.m_pView = actor.m_pCommandView;
  command.m_nPlayer = static_cast<int32_t>(actor.m_dwPlayerNumber);
  command.m_fDirection = actor.m_fPresetYaw;
  // Counters 0 to 4 hold the axes in this order, and SetActorCommand has to use the same mapping.
  command.m_nWorldX = actor.m_anCounter[0];
  command.m_nWorldZ = actor.m_anCounter[1];
  command.m_nSpare = actor.m_anCounter[2];
  command.m_nStickX = actor.m_anCounter[3];
  command.m_nStickY = actor.m_anCounter[4];
  return command;
}

void SetActorCommand(CActData* pActor, const S_PAD_COMMAND& command) {
  if (pActor == nullptr) return;
  pActor->m_adwStateFlags[0] = command.m_adwActions[0];
  pActor->m_adwStateFlags[1] = command.m_adwActions[1];
  pActor->m_pCommandView = command.m_pView;
  pActor->m_dwPlayerNumber = static_cast<uint32_t>(command.m_nPlayer);
  pActor->m_fPresetYaw = command.m_fDirection;
  pActor->m_anCounter[0] = command.m_nWorldX;
  pActor->m_anCounter[1] = command.m_nWorldZ;
  pActor->m_anCounter[2] = command.m_nSpare;
  pActor->m_anCounter[3] = command.m_nStickX;
  pActor->m_anCounter[4] = command.m_nStickY;
}

void SetActorCommandPlayer(CActData* pActor, int32_t nPlayer, CView* pView) {
  if (pActor == nullptr) return;
  pActor->m_dwPlayerNumber = static_cast<uint32_t>(nPlayer);
  pActor->m_pCommandView = pView;
}

void ConvertStickToWorldDirection(S_PAD_COMMAND* pCommand) {
  if (pCommand == nullptr) return;
  // Without a pad the rest bytes are converted, so the axes become 0 and the direction 2π, where
  // ReadPlayerPadState would leave them as they were. The actions are not touched.
  uint32_t dwX = 127, dwY = 127;
  if (pCommand->m_nPlayer >= 0 && pCommand->m_nPlayer < 2) {
    const S_INPUT_RECORD& record = GetInputRecord(static_cast<uint32_t>(pCommand->m_nPlayer));
    dwX = static_cast<uint32_t>(record.moveX);
    dwY = static_cast<uint32_t>(record.moveY);
  }
  ConvertStickBytesToWorldDirection(pCommand, dwX, dwY);
}

void ConvertStickBytesToWorldDirection(S_PAD_COMMAND* pCommand, uint32_t dwStickX, uint32_t dwStickY) {
  if (pCommand == nullptr) return;
  const float sx = StickOffset(dwStickX);
  const float sy = StickOffset(dwStickY);
  pCommand->m_nStickX = StickAxis(sx);
  pCommand->m_nStickY = StickAxis(sy);
  // The unclamped offsets are rotated, and clamping follows. With m[0] = 0, m[2] = −1 and bytes
  // 255 and 127, sx is 128, the world axes become 0 and −127, and the yaw is π.
  float wx = sx, wz = sy;
  if (pCommand->m_pView != nullptr) {
    const float* m = pCommand->m_pView->m_mCameraToWorld.m;
    // Only the x and z parts of the camera axes are used and the result is not rescaled, so a
    // camera pitched by 60° turns a forward offset of 127 into about 63.
    wx = m[0] * sx + m[8] * sy;
    wz = m[2] * sx + m[10] * sy;
  }
  pCommand->m_nWorldX = WorldAxis(wx);
  pCommand->m_nWorldZ = WorldAxis(wz);
  UpdatePadDirection(pCommand);
}

void UpdatePadDirection(S_PAD_COMMAND* pCommand) {
  if (pCommand == nullptr) return;
  // The test sees truncated axes: a rotated offset of 0.7 on both counts as centred even though a
  // stick axis holds 1.
  if (pCommand->m_nWorldX == 0 && pCommand->m_nWorldZ == 0) {
    pCommand->m_fDirection = kActTwoPi;
  } else {
    pCommand->m_fDirection =
        std::atan2(static_cast<float>(pCommand->m_nWorldX), static_cast<float>(pCommand->m_nWorldZ));
  }
}

void DirectionToWorldAxes(S_PAD_COMMAND* pCommand) {
  // The stick's strength is not kept: world axes 60 and 0 give π/2, which comes back as 127 and 0.
  if (pCommand != nullptr) AxesFromDirection(pCommand->m_fDirection, &pCommand->m_nWorldX, &pCommand->m_nWorldZ);
}

void DirectionToStickAxes(S_PAD_COMMAND* pCommand) {
  if (pCommand != nullptr) AxesFromDirection(pCommand->m_fDirection, &pCommand->m_nStickX, &pCommand->m_nStickY);
}

void DirectionToAngles(const S_VECTOR4& d, float (&afAngles)[4]) {
  afAngles[0] = WrapActAngle(std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)));
  afAngles[1] = WrapActAngle(std::atan2(d.x, d.z));
  afAngles[2] = 0.0f;
  afAngles[3] = 0.0f;
}

void DirectionToYawZenith(float x, float y, float z, float* pfYaw, float* pfZenith) {
  float fYaw = 0.0f, fZenith = 0.0f;
  // The limit assumes a unit vector and covers about 0.28° around straight up, where x and z are
  // too small for a steady yaw. Level directions give a zenith of π/2, straight down gives π.
  if (!(y > 0.99998808f)) {
    fYaw = WrapActAngle(std::atan2(x, z));
    fZenith = WrapActAngle(1.57079637f - std::atan2(y, std::sqrt(x * x + z * z)));
  }
  if (pfYaw != nullptr) *pfYaw = fYaw;
  if (pfZenith != nullptr) *pfZenith = fZenith;
}

// There is no guard: 0 gives infinity and a negative x gives NaN.
float ReciprocalSqrt(float x) { return 1.0f / std::sqrt(x); }
