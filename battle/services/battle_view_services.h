// What the battle state uses of the battle scene: the near ground's height and slope,
// where the battle rules drop items. The battle scene sits above the battle
// state, so it implements this interface and registers it at start-up; until then
// GetBattleViewServices() is null and the call below finds no ground and says so in
// the debug output.
#pragma once

class IBattleViewServices {
 public:
  virtual ~IBattleViewServices() = default;

  // The near ground's height at the position and the upward unit normal of its ground
  // triangle (w 0), the position clamped to the ground's grid; false when the ground
  // cannot answer.
  virtual bool GetGroundPlane(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) = 0;
};

void RegisterBattleViewServices(IBattleViewServices* pServices);
IBattleViewServices* GetBattleViewServices();

// Calls through the registered services; without them no ground is found and the
// debug output says so.
bool GetGroundPlane(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]);
