// Message files: the input is archive file 15 read by the battle message store's Load,
// every text of its five tables read and prepared (with and without the prefix, and
// formatted with names), the raw block's log flags asked; the same bytes are also bound
// as one ".mes" table and each of its texts prepared. The store is released and the
// heap must be back where it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"
#include "ui/text/battle_message_text.h"
#include "ui/resources/mes_table.h"

namespace {

uint32_t g_dwHeapFree = 0;
// Texts read per table: enough to walk a real table, bounded for speed.
constexpr uint32_t kTextsPerTable = 512;

void ReadAndPrepare(const CMesTable& table) {
  const uint32_t dwCount = table.GetCount() < kTextsPerTable ? table.GetCount() + 1 : kTextsPerTable;
  for (uint32_t k = 0; k < dwCount; ++k) {
    const char* pszText = table.GetText(k);
    fuzz::Require(pszText != nullptr, "a text read as null");
    S_MESSAGE_TEXT context;
    context.m_dwSide[0] = k % 5;
    context.m_dwSide[1] = (k + 1) % 4;
    char szOut[kPreparedTextSize];
    PrepareBattleMessageText(&context, pszText, true, szOut);
    fuzz::Require(std::memchr(szOut, 0, sizeof(szOut)) != nullptr, "prepared text not terminated");
    FormatBattleMessage(&context, pszText, "name %s", nullptr, -7);
    FormatBattleMessagePlain(&context, pszText);
    (void)table.IsLogged(k);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  SetLinkDataStartupMode(true);
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CLinkDataWriter writer;
  writer.SetPlain(kBattleMessageFileId, std::span<const uint8_t>(pData, nSize));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  {
    S_BATTLE_MESSAGES store;
    if (store.Load()) {
      for (uint32_t t = 1; t <= S_BATTLE_MESSAGES::kTableCount; ++t) ReadAndPrepare(store.GetTable(t));
    }
    store.Release();
  }
  GetLinkDataArchive()->Close();

  CMesTable mes;
  mes.Attach(pData, nSize);
  ReadAndPrepare(mes);
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
