/*
 * Turns log records into text and keeps them in a bounded, mutex-guarded queue. Append adds at the
 * back and drops from the front once a limit is set, so readers see the newest records, oldest
 * first. Readers get copies made under the lock, so a caller can walk a result while other threads
 * append.
 */
#include "platform/headless/gfx_log.h"

#include <algorithm>
#include <cstdio>

namespace plat {

const char* GfxCallName(GfxCall call) {
  // Indexed by the enum's value, so the entries must stand in the order of GfxCall.
  static const char* const kNames[] = {
      "CreateDevice",
      "Reset",
      "TestCooperativeLevel",
      "Present",
      "BeginScene",
      "EndScene",
      "Clear",
      "SetRenderState",
      "SetSamplerState",
      "SetTextureStageState",
      "SetTransform",
      "SetViewport",
      "SetScissorRect",
      "SetClipPlane",
      "SetTexture",
      "SetRenderTarget",
      "SetDepthStencilSurface",
      "SetVertexDeclaration",
      "SetStreamSource",
      "SetStreamSourceFreq",
      "SetIndices",
      "SetVertexShader",
      "SetPixelShader",
      "SetVertexShaderConstantF",
      "SetVertexShaderConstantI",
      "SetVertexShaderConstantB",
      "SetPixelShaderConstantF",
      "SetPixelShaderConstantI",
      "SetPixelShaderConstantB",
      "DrawPrimitive",
      "DrawIndexedPrimitive",
      "DrawPrimitiveUP",
      "DrawIndexedPrimitiveUP",
      "CreateResource",
      "Lock",
      "Unlock",
      "StretchRect",
      "GetRenderTargetData",
      "SetGammaRamp",
      "SetCursorProperties",
      "SetCursorPosition",
      "ShowCursor",
      "ForeignThread",
  };
  // Checks the number of names, not their order: two swapped entries still compile. It also relies
  // on ForeignThread staying the last enumerator.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(GfxCall::ForeignThread) + 1);
  const auto index = static_cast<size_t>(call);
  // A value cast from outside the enum gives "?" instead of reading past the table.
  return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "?";
}

// The pointers in p are left out and %g keeps six significant digits, so records that compare
// unequal can print the same text.
std::string GfxLogRecord::ToString() const {
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), "%s(%u, %u, %u, %u, %u, %u) -> 0x%08X", GfxCallName(eCall), a[0], a[1], a[2],
                a[3], a[4], a[5], static_cast<uint32_t>(hr));
  std::string text = buffer;
  // Payloads go piece by piece into the string, so their length is not bound by the buffer.
  for (float value : f) {
    std::snprintf(buffer, sizeof(buffer), " f%g", static_cast<double>(value));
    text += buffer;
  }
  for (int32_t value : i) {
    std::snprintf(buffer, sizeof(buffer), " i%d", value);
    text += buffer;
  }
  return text;
}

void GfxLog::Append(GfxLogRecord record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.push_back(std::move(record));
  // One pop is enough, as the queue never exceeds the limit before the push: with limit 3, the
  // fourth record pushes out the first.
  if (m_limit != 0 && m_records.size() > m_limit) m_records.pop_front();
}

void GfxLog::SetLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A lowered limit takes effect at once, while 0 keeps all that is stored.
  m_limit = limit;
  while (m_limit != 0 && m_records.size() > m_limit) m_records.pop_front();
}

std::vector<GfxLogRecord> GfxLog::Records() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_records.begin(), m_records.end()};
}

std::vector<GfxLogRecord> GfxLog::Filter(GfxCall call) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<GfxLogRecord> result;
  for (const GfxLogRecord& record : m_records) {
    if (record.eCall == call) result.push_back(record);
  }
  return result;
}

size_t GfxLog::Count(GfxCall call) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Records already dropped by the limit are not counted.
  return static_cast<size_t>(std::count_if(m_records.begin(), m_records.end(),
                                           [call](const GfxLogRecord& record) { return record.eCall == call; }));
}

size_t GfxLog::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records.size();
}

void GfxLog::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The limit stays in force for later records.
  m_records.clear();
}

}  // namespace plat
