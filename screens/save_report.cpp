/*
 * Gives back a save's message as it came, or composed with the key-map line under it when the
 * save-data worker reports a failed key-map write.
 */
#include "screens/save_report.h"

#include <cstdio>

#include "app/save/save_data_worker.h"
#include "platform/text_cp1251.h"

namespace {
constexpr const char* kKeyMapsNotSavedText = plat::kCp1251<"Настройки клавиш не сохранены.">.m_chars;
}  // namespace

const char* GetKeyMapsNotSavedText() { return kKeyMapsNotSavedText; }

const char* GetSaveReportText(const char* pszMessage, char* pBuffer, size_t nSize) {
  if (pszMessage == nullptr) pszMessage = "";
  // Without a usable buffer the bare message is returned even after a failed key-map write.
  if (!GetSaveDataWorker()->GetKeyMapsWriteFailed() || pBuffer == nullptr || nSize == 0) return pszMessage;
  std::snprintf(pBuffer, nSize, "%s\n%s", pszMessage, kKeyMapsNotSavedText);
  return pBuffer;
}
