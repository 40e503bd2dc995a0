// What a screen that saves tells the player once the save-data worker's write has ended.
// The write saves the file and then both players' key maps; a key map that cannot be
// written keeps its old file, so keys rebound since are lost at the next start even
// when the save file was written. Every screen that saves shows its own message with
// the key-map line under it in that case, so the player is not told "saved" alone.
#pragma once

#include <cstddef>

// The line under a save's message when a key map could not be written (CP1251).
const char* GetKeyMapsNotSavedText();

// The text to show for the save's message: pszMessage itself when the worker's last
// write wrote both key maps (or was no write), else pszMessage with the key-map line
// under it, composed in pBuffer (nSize bytes, cut to fit).
const char* GetSaveReportText(const char* pszMessage, char* pBuffer, size_t nSize);
template <size_t N>
const char* GetSaveReportText(const char* pszMessage, char (&szBuffer)[N]) {
  return GetSaveReportText(pszMessage, szBuffer, N);
}
