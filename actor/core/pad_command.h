// The player's pad turned into an actor command, and the angle conversions the
// actors share. Angle convention of every actor: a yaw of 0 faces +z, the facing of
// yaw φ is (sin φ, 0, cos φ), and the yaw of a direction (dx, dz) is atan2(dx, dz).
// Angles are stored wrapped into (−π, π]; 2π stands for "no direction" where a field
// says so.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"
#include "engine/system/math_helpers.h"

class CView;

// A command of one frame as the conversions below work on it: the same fields as the
// command block every character actor carries (CActData), which is where the action
// update reads them. In memory only, so laid out for 64 bits; the fields keep their order.
struct S_PAD_COMMAND {
  uint32_t m_adwActions[2] = {0, 0};  // the 64-bit mask of this frame's game actions
  CView* m_pView = nullptr;           // the player's view: turns the stick into the world
  int32_t m_nPlayer = 2;              // 0 or 1; 2 or more: no pad
  float m_fDirection = kActTwoPi;  // yaw of the stick in the world; 2π when centred
  int16_t m_nWorldX = 0;              // the stick turned into the world, −127 to 127
  int16_t m_nWorldZ = 0;
  int16_t m_nSpare = 0;
  int16_t m_nStickX = 0;              // the stick axes, −127 to 127
  int16_t m_nStickY = 0;

  uint64_t GetActions() const { return uint64_t{m_adwActions[0]} | uint64_t{m_adwActions[1]} << 32; }
  void SetActions(uint64_t qwActions) {
    m_adwActions[0] = static_cast<uint32_t>(qwActions);
    m_adwActions[1] = static_cast<uint32_t>(qwActions >> 32);
  }
};

// Nothing unless the command names player 0 or 1 and has a view: the action mask held
// this frame from the player's input record, then ConvertStickToWorldDirection.
void ReadPlayerPadState(S_PAD_COMMAND* pCommand);
// The same into the actor's own command block, the one its action update reads.
void ReadPlayerPadState(CActData* pActor);
// The actor's command block as a command, and a command written back into the block.
S_PAD_COMMAND GetActorCommand(const CActData& actor);
void SetActorCommand(CActData* pActor, const S_PAD_COMMAND& command);
// Binds the actor's command block to a player's pad: its index (2: none) and view.
void SetActorCommandPlayer(CActData* pActor, int32_t nPlayer, CView* pView);
// The block's action mask.
inline uint64_t GetActorCommandMask(const CActData& actor) {
  return uint64_t{actor.m_adwStateFlags[0]} | uint64_t{actor.m_adwStateFlags[1]} << 32;
}
// The stick bytes of the player's input record (0 to 255, 127 at rest) into the
// command's stick axes and, through the view's camera-to-world matrix, its world axes
// and direction. Without a view the world axes are the stick axes.
void ConvertStickToWorldDirection(S_PAD_COMMAND* pCommand);
// The same from given stick bytes (what ConvertStickToWorldDirection reads).
void ConvertStickBytesToWorldDirection(S_PAD_COMMAND* pCommand, uint32_t dwStickX, uint32_t dwStickY);
// Direction := 2π when both world axes are 0, else atan2(world x, world z).
void UpdatePadDirection(S_PAD_COMMAND* pCommand);
// World (or stick) axes from the direction: 0 for 2π, else trunc(127 sin) and
// trunc(127 cos).
void DirectionToWorldAxes(S_PAD_COMMAND* pCommand);
void DirectionToStickAxes(S_PAD_COMMAND* pCommand);

// out[0] the pitch (negative when d points up), out[1] the yaw, each wrapped; out[2]
// and out[3] 0.
void DirectionToAngles(const S_VECTOR4& vDirection, float (&afAngles)[4]);
// Yaw and zenith angle of a direction; both 0 for a direction straight up.
void DirectionToYawZenith(float x, float y, float z, float* pfYaw, float* pfZenith);

// 1 / √x.
float ReciprocalSqrt(float x);
