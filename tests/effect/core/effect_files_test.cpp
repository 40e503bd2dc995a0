// The readers of the hub's index files and fixed tables: every cut of an index and
// every damaged count, offset or size refused before an item is read; the fixed
// tables' sizes, instance counts and the values that read as "none".
#include "effect/core/effect_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/effect/effect_pack_writer.h"

namespace {

using Items = std::vector<std::vector<uint8_t>>;

// Writes the word with its low byte first, as the index stores it: 291 becomes 23 01 00 00 in hex.
// An offset past the end throws from at() instead of writing outside the vector.
void PutWord(std::vector<uint8_t>& aby, size_t nAt, uint32_t dwValue) {
  for (int k = 0; k < 4; ++k) aby.at(nAt + k) = static_cast<uint8_t>(dwValue >> (8 * k));
}

struct SPack {
  const char* pszName;
  Items (*pfnItems)();
  // A pack has either an exact item count or a minimum. Zero here means that dwMin decides, as for
  // the fixed tables, which may hold more than three items.
  uint32_t dwExact;
  uint32_t dwMin;
};

const SPack kPacks[] = {
    {"textures", tools::SampleEffectTextureItems, 2, 0},
    {"fixed tables", [] { return tools::BuildEffectFixItems(tools::SampleEffectFixTables()); }, 0, 3},
    {"definitions", tools::SampleEffectDefinitionItems, 291, 0},
    {"shaders", tools::SampleEffectShaderItems, 13, 0},
};

TEST(EffectPackIndexTest, EveryCutAndEveryDamagedWordIsRefused) {
  for (const SPack& pack : kPacks) {
    SCOPED_TRACE(pack.pszName);
    const tools::S_EFFECT_PACK_FILES files = tools::BuildEffectPack(pack.pfnItems());
    const auto dwData = static_cast<uint32_t>(files.abyData.size());
    // Each call parses into a new index, so a refused attempt cannot profit from items read by an
    // earlier one.
    const auto Parse = [&](const std::vector<uint8_t>& abyIndex, uint32_t dwDataSize) {
      Effect::CEffectPackIndex index;
      const bool bOk = index.Parse(abyIndex.data(), static_cast<uint32_t>(abyIndex.size()), dwDataSize, pack.dwExact,
                                   pack.dwMin);
      if (!bOk) {
        EXPECT_EQ(index.GetCount(), 0u) << "a refused index is empty";
      }
      return bOk;
    };
    ASSERT_TRUE(Parse(files.abyIndex, dwData));
    // Starts at the empty index and stops one byte short of the full one, so cuts inside a word
    // are covered as well as cuts between entries.
    for (size_t n = 0; n < files.abyIndex.size(); ++n) {
      const std::vector<uint8_t> abyCut(files.abyIndex.begin(), files.abyIndex.begin() + static_cast<ptrdiff_t>(n));
      ASSERT_FALSE(Parse(abyCut, dwData)) << "index cut to " << n;
    }
    EXPECT_FALSE(Parse(files.abyIndex, dwData - 1)) << "the data file cut by one byte";
    // The index has 8 bytes besides its 8 bytes per item: with two items it is 24 bytes long, and
    // (24 - 8) / 8 - 1 gives 1, the last item.
    const uint32_t dwLast = static_cast<uint32_t>((files.abyIndex.size() - 8) / 8) - 1;
    struct SWord {
      size_t nAt;
      uint32_t dwValue;
    };
    // The count is damaged to a huge value and to one more than the items present. An offset of
    // 0xFFFFFFF0 plus a size of 16 would wrap to 0 in 32 bits, so a plain sum compared with the
    // data size would not catch it.
    const SWord kWords[] = {
        {0, 0xFFFFFFFFu},
        {0, dwLast + 2},
        {tools::EffectPackOffsetAt(dwLast), dwData},
        {tools::EffectPackOffsetAt(0), 0xFFFFFFF0u},
        {tools::EffectPackSizeAt(dwLast), 0xFFFFFFFFu},
        {tools::EffectPackSizeAt(0), dwData + 1},
    };
    for (const SWord& w : kWords) {
      // Damage goes into a fresh copy, so each refusal is due to one word alone.
      std::vector<uint8_t> abyIndex = files.abyIndex;
      PutWord(abyIndex, w.nAt, w.dwValue);
      EXPECT_FALSE(Parse(abyIndex, dwData)) << "word at " << w.nAt << " = " << w.dwValue;
    }
  }
}

TEST(EffectFixTablesTest, TheTablesAndWhatReadsAsNone) {
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  tables.aStageEffects[0] = {290, 0};
  tables.aStageEffects[1] = {291, 1341 - 260};  // the last sound number below 1342
  tables.aStageEffects[2] = {255, 1342 - 260};
  // The sound value 255 is a marker of its own: with 260 added it would be 515, well below the
  // limit of 1342. The type is simply above 290.
  tables.aStageEffects[3] = {0xFFFFFFFFu, 255};
  // The largest instance count that is accepted; 0xFFFF is refused among the damaged tables below.
  tables.aTypes[9] = {0xFFFE, 12};
  // The pack built here is gone on return, so this helper suits the refused tables, whose data is
  // not read afterwards.
  const auto Parse = [](const Items& items, Effect::CEffectFixTables* pTables) {
    const tools::S_EFFECT_PACK_FILES files = tools::BuildEffectPack(items);
    return pTables->Parse(files.abyIndex.data(), static_cast<uint32_t>(files.abyIndex.size()), files.abyData.data(),
                          static_cast<uint32_t>(files.abyData.size()));
  };
  Items items = tools::BuildEffectFixItems(tables);
  items.push_back({1, 2, 3});  // more items than three are allowed
  // Parsed tables read their data in place, so the pack must outlive them.
  const tools::S_EFFECT_PACK_FILES files = tools::BuildEffectPack(items);
  Effect::CEffectFixTables fix;
  ASSERT_TRUE(fix.Parse(files.abyIndex.data(), static_cast<uint32_t>(files.abyIndex.size()), files.abyData.data(),
                        static_cast<uint32_t>(files.abyData.size())));
  EXPECT_EQ(fix.GetStageEffectType(0), 290u);
  EXPECT_EQ(fix.GetStageEffectType(1), Effect::kStageEffectNone) << "a type above 290 is none";
  EXPECT_EQ(fix.GetStageEffectType(3), Effect::kStageEffectNone);
  // The stage table has 64 rows, 0 to 63, so 64 is the first index outside it.
  EXPECT_EQ(fix.GetStageEffectType(64), Effect::kStageEffectNone);
  EXPECT_EQ(fix.GetStageEffectSound(0), 0u);
  EXPECT_EQ(fix.GetStageEffectSound(1), 1341u - 260u);
  EXPECT_EQ(fix.GetStageEffectSound(2), Effect::kStageEffectNone) << "sound id 1342 is none";
  EXPECT_EQ(fix.GetStageEffectSound(3), Effect::kStageEffectNone);
  EXPECT_EQ(fix.GetInstanceCount(9), 0xFFFEu);
  EXPECT_EQ(fix.GetTypeOptions(9), 12u);
  EXPECT_EQ(fix.GetInstanceCount(291), 0u);
  EXPECT_EQ(fix.GetStageTint(22), tables.adwTints[22]);
  EXPECT_EQ(fix.GetStageTint(23), 0xFFFFFFFFu) << "stages 0 to 22 only";

  struct SCase {
    const char* pszName;
    // Receives the finished items and the tables behind them: a case either cuts the items
    // directly or changes a table and builds the items again.
    void (*pfnDamage)(Items*, tools::S_EFFECT_FIX_TABLES*);
  };
  // The cuts are small: 63 of 64 stage rows, one byte off the 291 type rows, and 91 of the 92 tint
  // bytes. A size check that rounded to whole rows would have to round down to notice the last
  // two.
  const SCase kRefused[] = {
      {"two items", [](Items* p, tools::S_EFFECT_FIX_TABLES*) { p->pop_back(); }},
      {"stage table short", [](Items* p, tools::S_EFFECT_FIX_TABLES*) { (*p)[0].resize(63 * 8); }},
      {"type table short", [](Items* p, tools::S_EFFECT_FIX_TABLES*) { (*p)[1].resize(291 * 8 - 1); }},
      {"tint table short", [](Items* p, tools::S_EFFECT_FIX_TABLES*) { (*p)[2].resize(22 * 4 + 3); }},
      {"instance count 0xFFFF",
       [](Items* p, tools::S_EFFECT_FIX_TABLES* t) {
         t->aTypes[290][0] = 0xFFFF;
         *p = tools::BuildEffectFixItems(*t);
       }},
  };
  for (const SCase& c : kRefused) {
    SCOPED_TRACE(c.pszName);
    tools::S_EFFECT_FIX_TABLES damaged = tools::SampleEffectFixTables();
    Items damagedItems = tools::BuildEffectFixItems(damaged);
    c.pfnDamage(&damagedItems, &damaged);
    Effect::CEffectFixTables refused;
    EXPECT_FALSE(Parse(damagedItems, &refused));
    EXPECT_FALSE(refused.IsValid());
    // After a refusal the getters still answer, with the same values they give for an index out of
    // range.
    EXPECT_EQ(refused.GetStageTint(0), 0xFFFFFFFFu);
    EXPECT_EQ(refused.GetInstanceCount(0), 0u);
  }
}

}  // namespace
