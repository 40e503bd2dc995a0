// The shader that draws shadow casters into the shadow map of the mapper whose pass
// is running. Its key-6 record carries two words it fills itself: word 0, whether
// the device has alpha testing or blending on (cut-out casters), and word 1, the
// texture class of the current map.
#pragma once

#include <cstdint>

#include "engine/shader/shader.h"

namespace zeb2 {

class CShadowMapper;

class CShadowMapShader : public CShader {
 public:
  CShadowMapShader();
  // Releases the attached mapper.
  ~CShadowMapShader() override;
  static const S_SHADER_PARAM_DESC* GetOwnParamDesc() { return nullptr; }

  // False when no mapper's pass runs or pass 0 cannot be selected.
  bool Begin() override;
  // Key word 0 from the device's alpha test and blend (blending is switched off).
  uint32_t GetPassCount() const override;
  void CommitChanges() override;
  // The base's answer, and both key words equal to the wanted ones (word 0 as a truth value).
  bool AcceptKey6(const void* pCandidate, const void* pWanted) override;

  // Attaches a mapper (one reference) and its parameter block as a shared block.
  void SetShadowMapper(CShadowMapper* pMapper);
  CShadowMapper* GetShadowMapper() const { return m_pMapper; }

  // Key words of the wanted key-6 record (0 without key-6 records).
  uint32_t GetKeyWord(uint32_t i) const;

 private:
  void SetKeyWord(uint32_t i, uint32_t dwValue);

  CShadowMapper* m_pMapper = nullptr;
};

}  // namespace zeb2
