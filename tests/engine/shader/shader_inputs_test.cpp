// Draw inputs of a shader: the skinning, material and vertex-input requirements with
// the variants they choose, the texture-input description, the pass stage table and
// the gathering of textures and coordinate sets before a draw.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "tests/engine/shader/shader_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;

// The helpers below go through Manager(), so they need a live shader or a held manager: the state
// manager goes away with its last shader. Read the values a case needs before releasing that
// case's shader.
class ShaderInputsTest : public ShaderTestBase {
 protected:
  // The palette is counted in rows, three to a matrix, so an expected value is three times the
  // number of matrices: 3 matrices give 9 rows and 16 give 48.
  static uint32_t PaletteRows() {
    return Manager()->GetTransformBlock()->GetParam(CShaderStateManager::kTransformML2W)->dwElements;
  }
  // texIdx as the manager stores it.
  static std::vector<float> TexIdx() {
    // texIdx lies outside the parameter, so its value is a pointer and not inline components such
    // as SwitchValue reads. A null pointer gives an empty vector, which makes a comparison with
    // eight numbers fail instead of reading through it.
    const S_SHADER_PARAM* p = Manager()->GetSwitchBlock()->GetParam(CShaderStateManager::kSwitchTexIdx);
    const auto* pf = static_cast<const float*>(p->value.ext.p);
    return pf != nullptr ? std::vector<float>(pf, pf + 8) : std::vector<float>{};
  }
  // Copies the four components. SwitchValue returns a pointer into the live parameter, so a
  // snapshot taken before a call has to be a copy or it would change along with the switch.
  static std::vector<float> Switch4(uint32_t uSwitch) {
    const float* pf = SwitchValue(uSwitch);
    return {pf[0], pf[1], pf[2], pf[3]};
  }
};

// The brace list depends on the field order of the structure. For items outside the channels
// wFirst and wSecond are the codes looked up in the stage table; for a channel wSecond carries the
// kind that the sampler map is chosen by.
S_SHADER_INPUT_ITEM Item(uint16_t wTexture, uint16_t wCoord, uint16_t wFirst, uint16_t wSecond, uint16_t wC = 0,
                         uint16_t wD = 0) {
  return {wTexture, wCoord, wFirst, wSecond, wC, wD};
}

// The item count comes from the vector, while the channel count and the special index are given
// apart and may disagree with it. nSpecial is an index into the items, -1 for none. At most eight
// items are copied, which is what the description holds, and unused items stay zero.
S_SHADER_INPUT_DESC Desc(uint16_t wChannels, int16_t nSpecial, std::vector<S_SHADER_INPUT_ITEM> items) {
  S_SHADER_INPUT_DESC d{};
  d.wItemCount = static_cast<uint16_t>(items.size());
  d.wChannelCount = wChannels;
  d.nSpecial = nSpecial;
  for (size_t i = 0; i < items.size() && i < 8; ++i) d.aItems[i] = items[i];
  return d;
}

// --- skinning -----------------------------------------------------------------------------------

TEST_F(ShaderInputsTest, RequireKey2ChoosesTheSkinningVariantAndSizesThePalette) {
  // The records are the skinning variants of the library; w, m and bFlag are what the draw asks
  // for. uRows is the palette size after clamping, so it can be smaller than three times m.
  struct Case {
    const char* what;
    std::vector<S_SHADER_KEY2_RECORD> records;
    uint32_t w, m;
    bool bFlag;
    bool bResult;
    uint32_t uKey;
    uint32_t uRows;
    float fMatIdx;
  };
  // Rows traced: with m = 0 the size comes from w, (2 + 1) * 3 = 9. A request for 40 matrices
  // against a record with 16 gives 16 * 3 = 48, and 4 against 16 gives 12. In the failing case 4
  // is cut to the record's 2, so 6 rows, and the key still moves to record 1.
  const Case cases[] = {
      {"no palette: w + 1 matrices", {Key2(0, 2, 0, 0)}, 2, 0, false, true, 0, 9, 0.0f},
      {"one record clamps the palette", {Key2(1, 0, 16, 0)}, 1, 40, false, true, 0, 48, 1.0f},
      {"the fitting record is looked up", {Key2(0, 0, 0, 0), Key2(1, 3, 16, 0)}, 2, 4, false, true, 1, 12, 1.0f},
      {"no exact record", {Key2(0, 0, 0, 0), Key2(0x21, 3, 2, 0)}, 2, 4, false, false, 1, 6, 1.0f},
      {"the caller's flag meets the record's demand", {Key2(0, 0, 0, 0), Key2(0x21, 3, 16, 0)}, 2, 4, true, true, 1,
       12, 1.0f},
  };
  // Each case builds its own library and shader, so the variant index starts from 0 and a key left
  // over from the case before can't pass for a correct choice.
  for (const Case& c : cases) {
    tools::SLhszLibrary lib = BasicLibrary();
    lib.aKey2 = c.records;
    CStandardShader* pShader = Make(lib);
    ASSERT_NE(pShader, nullptr) << c.what;
    // The result tells whether the chosen variant fits the request exactly. A false return isn't a
    // refusal: the checks below show that the key, the palette size and the switches are set in
    // that case too.
    EXPECT_EQ(pShader->RequireKey2(c.w, c.m, c.bFlag, 0), c.bResult) << c.what;
    EXPECT_EQ(pShader->GetKeyIndex(2), c.uKey) << c.what;
    EXPECT_EQ(PaletteRows(), c.uRows) << c.what;
    EXPECT_EQ(SwitchValue(CShaderStateManager::kSwitchBMatIdx)[0], c.fMatIdx) << c.what;
    // The loop count is the requested w, not the w of the chosen record: the third case asks for
    // 2, is served by a record with 3, and the switch holds 2.
    EXPECT_EQ(Manager()->GetSwitchBlock()->GetParam(CShaderStateManager::kSwitchNBLoop)->value.an[0],
              static_cast<int32_t>(c.w))
        << c.what;
    // Dropping the only shader also drops the manager, so the palette size and switches of this
    // case don't reach the next one.
    Release(pShader);
  }
}

// A library without skinning records has nothing to choose, so the call reports success and must
// leave the shared palette and switches as another shader may have set them.
TEST_F(ShaderInputsTest, RequireKey2WithoutSkinningVariantsChangesNothing) {
  CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  const uint32_t uRows = PaletteRows();
  // Sets the switch to 1 first. A request with m = 0 writes 0 when there are variants, so only a
  // starting value of 1 can show that nothing was written.
  Manager()->SetPaletteSwitch(true);
  EXPECT_TRUE(pShader->RequireKey2(2, 0, false, 0));
  EXPECT_EQ(PaletteRows(), uRows);
  EXPECT_EQ(SwitchValue(CShaderStateManager::kSwitchBMatIdx)[0], 1.0f);
}

// --- material sources ------------------------------------------------------------------------------

TEST_F(ShaderInputsTest, RequireKey3MatchesTheMaterialVariantAndSetsTheColours) {
  tools::SLhszLibrary lib = BasicLibrary();
  // A material word is compared nibble by nibble. 0x1111 and 0x2222 share no set bits, so a word
  // that fits one can't be contained in the other; the flags 0xF on the last record make it accept
  // words that aren't exactly its own.
  lib.aKey3 = {Key3(0, 0x0000), Key3(0, 0x1111), Key3(0xF, 0x2222)};
  // The counting shader makes a skipped lookup visible, since the result and the key would look
  // the same if the search were repeated for each draw.
  CCountingShader* pShader = Make<CCountingShader>(lib);
  ASSERT_NE(pShader, nullptr);
  S_VECTOR4 colours[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
  struct Step {
    uint32_t word;
    bool bResult;
    uint32_t uKey;
    int nLookups;
  };
  // The steps run on one shader and depend on their order, because each starts from the record the
  // step before chose. The lookup counts are running totals: 0x0101 keeps the total at 1, as both
  // its nibbles are contained in 0x1111, while 0x2000 is not and raises it to 2.
  const Step steps[] = {
      {0x0000, true, 0, 0},  // the current record's word
      {0x1111, true, 1, 1},  // exact record looked up
      {0x0101, true, 1, 1},  // contained in the current record: no lookup
      {0x2000, true, 2, 2},  // only the forgiving record takes it
  };
  for (const Step& s : steps) {
    EXPECT_EQ(pShader->RequireKey3(s.word, colours), s.bResult) << std::hex << s.word;
    EXPECT_EQ(pShader->GetKeyIndex(3), s.uKey) << std::hex << s.word;
    EXPECT_EQ(pShader->m_nLookups, s.nLookups) << std::hex << s.word;
    // The manager keeps the requested word, not the word of the record: after 0x0101 it holds
    // 0x0101 although record 1 says 0x1111.
    EXPECT_EQ(Manager()->GetMaterialWord(), s.word);
  }
  // Nibble 0 with bit 0 takes the diffuse colour from the material (0x2000 had reset it).
  pShader->RequireKey3(0x0101, colours);
  // The value is read after the call because the loop ended on 0x2000, whose lowest nibble is 0.
  // Only colours[0] is checked, the first of the four colours handed over.
  const float* pDiff = Manager()->GetMaterialBlock()->GetParam(CShaderStateManager::kMaterialCDiff)->value.af;
  EXPECT_EQ(std::vector<float>(pDiff, pDiff + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
}

// Without material records the shader has no use for the colours. Request 0x1 would take the
// diffuse colour from the material if there were variants, so an unchanged value shows that the
// call stopped before the manager.
TEST_F(ShaderInputsTest, RequireKey3WithoutMaterialVariantsLeavesTheColours) {
  CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  const S_SHADER_PARAM* pDiff = Manager()->GetMaterialBlock()->GetParam(CShaderStateManager::kMaterialCDiff);
  const std::vector<float> before(pDiff->value.af, pDiff->value.af + 4);
  S_VECTOR4 colours[4] = {{0.1f, 0.2f, 0.3f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  EXPECT_TRUE(pShader->RequireKey3(0x1, colours));
  EXPECT_EQ(std::vector<float>(pDiff->value.af, pDiff->value.af + 4), before);
  // The word stays 0 as well. If it were stored while the colours were not, the manager would
  // describe a material state that it doesn't hold.
  EXPECT_EQ(Manager()->GetMaterialWord(), 0u);
}

// --- vertex-input variants ------------------------------------------------------------------------

TEST_F(ShaderInputsTest, TextureInputsChooseTheVertexInputVariant) {
  tools::SLhszLibrary lib = BasicLibrary();
  // One record for each shape of input: no channels, one plain channel, a special item with
  // coordinates of its own, and item 0 doubling as the special item. No record takes three
  // channels, which the last case needs.
  lib.aKey4 = {Key4(0, 0), Key4(0, 1), Key4(0xA1, 2), Key4(0x50, 1)};
  const std::vector<uint8_t>& bytes = Keep(tools::BuildLhszLibrary(lib));
  CDX9TexContext* pSet = MakeTextureSet(3);
  struct Case {
    const char* what;
    S_SHADER_INPUT_DESC desc;
    bool bResult;
    uint32_t uKey;
    std::vector<float> spMap;  // empty: not written
  };
  // An empty spMap means that the switch must keep its earlier value. Only the case where item 0
  // is both channel and special item writes it. With three channels record 1 is chosen as the
  // nearest, and the false result reports the mismatch.
  const Case cases[] = {
      {"no channels fit the first record", Desc(0, -1, {}), true, 0, {}},
      {"one plain channel", Desc(1, -1, {Item(0, 0, 0, 0)}), true, 1, {}},
      {"a special channel with its own coordinates", Desc(1, 1, {Item(0, 0, 0, 0), Item(1, 2, 0, 0)}), true, 2, {}},
      {"item 0 as the special channel", Desc(1, 0, {Item(0, 0, 0, 0)}), true, 3, {0, 1, 0, 1}},
      {"three channels: nearest record, not exact", Desc(3, -1, {Item(0, 0, 0, 0), Item(1, 0, 0, 0), Item(2, 0, 0, 0)}),
       false, 1, {}},
  };
  for (const Case& c : cases) {
    // A fresh shader from the same bytes starts again from record 0, so each key index results
    // from this case's description alone.
    CStandardShader* pShader = MakeFromBytes(bytes);
    ASSERT_NE(pShader, nullptr) << c.what;
    const std::vector<float> spBefore = Switch4(CShaderStateManager::kSwitchVSpMap);
    EXPECT_EQ(pShader->SetTextureStageBlock(&c.desc, pSet, 0), c.bResult) << c.what;
    EXPECT_EQ(pShader->GetKeyIndex(4), c.uKey) << c.what;
    // The stage number follows the description and not the record: the last case stores 3 although
    // the chosen record has one channel.
    EXPECT_EQ(SwitchValue(CShaderStateManager::kSwitchNStageNum)[0], static_cast<float>(c.desc.wChannelCount))
        << c.what;
    EXPECT_EQ(Switch4(CShaderStateManager::kSwitchVSpMap), c.spMap.empty() ? spBefore : c.spMap) << c.what;
    Release(pShader);
  }
}

// The kind of item 0, given in wSecond, selects the four numbers of vSAMap, and the pixel profile
// may scale them. With kind 2 the map is (0, 0, 1, 1), and with the lower profile half of that,
// (0, 0, 0.5, 0.5).
TEST_F(ShaderInputsTest, ChannelCodeVariantsPassTheCodesAndTheSamplerMap) {
  struct Case {
    const char* what;
    uint32_t dwPixelProfile;
    uint16_t wKind0;
    std::vector<float> saMap;
  };
  const Case cases[] = {
      {"kind 2", 0x10010, 2, {0, 0, 1, 1}},
      {"kind 4", 0x10010, 4, {-128.0f / 127.0f, 255.0f / 128.0f, 0, 255.0f / 127.0f}},
      {"kind 0", 0x10010, 0, {1, 0, 1, 0}},
      {"kind 1", 0x10010, 1, {1, 1, 0, 0}},
      {"pixel shader 1.x halves it", 0x10001, 2, {0, 0, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    tools::SLhszLibrary lib = BasicLibrary();
    lib.dwPixelProfile = c.dwPixelProfile;
    // A single record with two channels leaves nothing to search for, so the case tests what is
    // uploaded and not which variant is picked.
    lib.aKey4 = {Key4(0x2, 2)};
    CStandardShader* pShader = Make(lib);
    ASSERT_NE(pShader, nullptr) << c.what;
    // Codes beyond the blend table's six rows must not be read past it.
    const S_SHADER_INPUT_DESC desc = Desc(2, -1, {Item(0, 0, 0, c.wKind0), Item(1, 0, 0, 0, 7, 9)});
    EXPECT_TRUE(pShader->SetTextureStageBlock(&desc, nullptr, 0)) << c.what;
    EXPECT_EQ(Switch4(CShaderStateManager::kSwitchVSAMap), c.saMap) << c.what;
    // The set is null, so no stage has a texture to sample and the count is 0 although the
    // description has two channels. The sampler map is written all the same.
    EXPECT_EQ(SwitchValue(CShaderStateManager::kSwitchNStageNum)[0], 0.0f) << "no textures: " << c.what;
    Release(pShader);
  }
}

// --- the description ---------------------------------------------------------------------------------

TEST_F(ShaderInputsTest, SetTextureStageBlockOffsetsTheCountedItemsAndKeepsTheSetAlive) {
  // The texture base is added to the items inside the count: with base 3, textures 1 and 2 become
  // 4 and 5. Item 5 lies past the count of 2 and keeps its 40.
  CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  CDX9TexContext* pSet = MakeTextureSet(1);
  S_SHADER_INPUT_DESC desc = Desc(1, -1, {Item(1, 0, 0, 0), Item(2, 0, 0, 0)});
  desc.aItems[5].wTexture = 40;  // beyond the item count
  ASSERT_TRUE(pShader->SetTextureStageBlock(&desc, pSet, 3));
  EXPECT_EQ(pShader->GetInputDesc().aItems[0].wTexture, 4);
  EXPECT_EQ(pShader->GetInputDesc().aItems[1].wTexture, 5);
  EXPECT_EQ(pShader->GetInputDesc().aItems[5].wTexture, 40);
  EXPECT_EQ(desc.aItems[0].wTexture, 1) << "the caller's description is copied";

  // Rebinding the set it already holds takes the new reference first.
  const int32_t nRefs = pSet->GetRefCount();
  // Binding the same set once more must end with an unchanged count: one reference taken, one
  // given back. Releasing before taking could destroy a set whose only reference is the shader's.
  ASSERT_TRUE(pShader->SetTextureStageBlock(&desc, pSet, 0));
  EXPECT_EQ(pSet->GetRefCount(), nRefs);
  EXPECT_EQ(pShader->GetBoundTextures(), pSet);
  ASSERT_TRUE(pShader->SetTextureStageBlock(&desc, nullptr, 0));
  // A null set gives up the shader's reference and takes none, so the count drops by one; the
  // fixture's own reference keeps the set valid for this check.
  EXPECT_EQ(pSet->GetRefCount(), nRefs - 1);
}

// Counts and indices from a description are used to walk fixed arrays, so they have to be cut
// before use: 300 items and 40 channels both become 8, and the special index 12 lies past the last
// item.
TEST_F(ShaderInputsTest, OversizedCountsAndSpecialIndicesStayInsideTheDescription) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.aKey4 = {Key4(0xA8, 8), Key4(0, 0)};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  CDX9TexContext* pSet = MakeTextureSet(2);
  S_SHADER_INPUT_DESC desc = Desc(0, 0, {});
  desc.wItemCount = 300;
  desc.wChannelCount = 40;
  desc.nSpecial = 12;
  // Fills the eight items with a texture index past the set, 9 plus the base 0x10 being 25 in a
  // set of two, and with stage codes far outside the table, so that clamped counts alone don't
  // make the draw pass.
  for (S_SHADER_INPUT_ITEM& item : desc.aItems) item = Item(9, 1, 0x7FFF, 0xFFFF, 1, 1);
  pShader->SetTextureStageBlock(&desc, pSet, 0x10);
  EXPECT_EQ(pShader->GetInputDesc().wItemCount, 8);
  EXPECT_EQ(pShader->GetInputDesc().wChannelCount, 8);
  ASSERT_TRUE(pShader->Begin());
  // The indices are put to use during the draw, so the test goes on through CommitChanges instead
  // of stopping at the clamped counts.
  ASSERT_TRUE(pShader->SetPass(0));
  pShader->CommitChanges();
  // Texture indices beyond the set give no texture; the program slots are intact.
  EXPECT_EQ(pShader->GetTextureSlot(0), nullptr);
  // A stage code that ran past the texture slots could overwrite neighbouring members, so the
  // program slots are checked too.
  EXPECT_NE(pShader->GetVertexSlot(0), nullptr);
  EXPECT_NE(pShader->GetPixelSlot(0), nullptr);
  pShader->End();
}

// --- the stage table -----------------------------------------------------------------------------------

TEST_F(ShaderInputsTest, PassStageEntriesDecodeIntoTheStageTable) {
  // A code gives its entry as bank * 8 plus its low bits, the bank starting at bit 7: 0x81 is bank
  // 1, entry 9. Second codes are placed 16 entries further on, so code 3 goes to entry 19.
  tools::SLhszLibrary lib = BasicLibrary();
  tools::SLhszPass pass;
  pass.aStages = {
      {0x81, 0x81, 0x20, 2},     // same code on both sides; sampler code 0x20 counts as none
      {2, 3, 0x41, 0x80},        // sampler 0x41 becomes 64 - 0x41; coordinate 0x80 none
      {0x281, 0, 1, 1},          // bank 5 lies outside the table
      {4, 0, 1, 0x10},           // coordinate code with bit 4: none
  };
  lib.aPasses = {pass};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  // A reference is enough, because the table belongs to the shader and has been filled by the time
  // Make returns, with no Begin or SetPass before it.
  const S_SHADER_STAGE_TABLE& t = *pShader->GetStageTable();
  EXPECT_EQ(t.nEmpty, 0);
  // Entry 9 has the highest coordinate offset that was placed, 2, so three slots are needed. The
  // offset 1 of the third stage doesn't count, since its code is outside the table.
  EXPECT_EQ(t.nCoordSlotCount, 3);
  auto entry = [&](int i) { return std::vector<int>{t.aEntries[i].nSamplerOffset, t.aEntries[i].nCoordOffset}; };
  EXPECT_EQ(entry(9), (std::vector<int>{8, 2}));
  EXPECT_EQ(entry(16 + 9), (std::vector<int>{8, 8})) << "a second code equal to the first is not set";
  EXPECT_EQ(entry(2), (std::vector<int>{-1, 8}));
  EXPECT_EQ(entry(16 + 3), (std::vector<int>{-1, 8}));
  EXPECT_EQ(entry(4), (std::vector<int>{1, 8}));
  // The rest still hold 8 for both offsets, the mark for none. Entry 16 is among them, which shows
  // that a second code of 0 places nothing.
  for (int i : {0, 1, 3, 5, 6, 7, 8, 10, 15, 16, 31}) EXPECT_EQ(entry(i), (std::vector<int>{8, 8})) << i;

  // The table starts out zeroed, where offset 0 would name a real slot. ResetStageTable has to
  // write 8 into each entry up to the last one, 31.
  S_SHADER_STAGE_TABLE fresh{};
  pShader->ResetStageTable(&fresh);
  EXPECT_EQ(fresh.nEmpty, 1);
  EXPECT_EQ(fresh.nCoordSlotCount, 0);
  EXPECT_EQ(fresh.aEntries[31].nSamplerOffset, 8);
}

TEST_F(ShaderInputsTest, ExtraTexturesArePlacedThroughTheStageTableAndNegativeSlotsDropped) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.aKey4 = {Key4(0x8, 0)};  // no channels, coordinate indices uploaded
  tools::SLhszPass pass;
  pass.aStages = {{0x81, 0, 0x20, 2}, {2, 3, 0x41, 0x80}, {4, 0, 1, 0}};
  lib.aPasses = {pass};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  // A slot is base plus offset. With both bases at 0 the offsets of the table are the slot numbers
  // the checks use, and offset -1 falls below the first slot.
  ASSERT_EQ(pShader->GetSamplerBase(), 0);
  ASSERT_EQ(pShader->GetCoordBase(), 0);
  CDX9TexContext* pSet = MakeTextureSet(3);
  // Item 1 has code 4, whose entry holds sampler 1 and coordinate 0, so texture 1 goes to slot 1
  // and coordinate 6 to slot 0. Item 2 has codes 2 and 3, which both hold sampler -1, so its
  // texture is dropped, and its coordinate 7 goes to slot 8.
  const S_SHADER_INPUT_DESC desc = Desc(0, -1, {Item(0, 5, 0x81, 0), Item(1, 6, 4, 0x281), Item(2, 7, 2, 3)});
  ASSERT_TRUE(pShader->SetTextureStageBlock(&desc, pSet, 0));
  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  // Drops the calls made by Begin and SetPass, so that the texture calls counted below come from
  // CommitChanges alone.
  Log().Clear();
  pShader->CommitChanges();

  EXPECT_EQ(pShader->GetTextureSlot(0), CShader::Unchanged()) << "sampler offset -1 at base 0 is dropped";
  EXPECT_EQ(pShader->GetTextureSlot(1), pSet->GetEntry(1));
  EXPECT_EQ(pShader->GetTextureSlot(8), pSet->GetEntry(0)) << "the unmapped second code lands in a spare slot";
  EXPECT_EQ(pShader->GetCoordIndex(0), 6.0f);
  EXPECT_EQ(pShader->GetCoordIndex(2), 5.0f);
  EXPECT_EQ(pShader->GetCoordIndex(8), 7.0f);
  // The table also remembers which item used an entry. Item 2 is noted twice, once under its first
  // code and once 16 entries further on under its second.
  const S_SHADER_STAGE_TABLE& t = *pShader->GetStageTable();
  EXPECT_EQ(t.aEntries[9].nItem, 0);
  EXPECT_EQ(t.aEntries[4].nItem, 1);
  EXPECT_EQ(t.aEntries[2].nItem, 2);
  EXPECT_EQ(t.aEntries[16 + 3].nItem, 2);
  EXPECT_NE(pShader->GetVertexSlot(0), nullptr);
  EXPECT_NE(pShader->GetPixelSlot(0), nullptr);

  const std::vector<plat::GfxLogRecord> textures = Calls(GfxCall::SetTexture);
  ASSERT_EQ(textures.size(), 1u) << "only stage 1 changed";
  EXPECT_EQ(textures[0].a[0], 1u);
  // Slot 0 holds 6 and slot 2 holds 5. Coordinate slot 8 lies past the eight floats that are
  // uploaded, so its 7 doesn't appear.
  EXPECT_EQ(TexIdx(), (std::vector<float>{6, 0, 5, 0, 0, 0, 0, 0}));

  // The same inputs again: texIdx is not written.
  ASSERT_TRUE(pShader->SetTextureStageBlock(&desc, pSet, 0));
  // PrepareDraw gathers the inputs without the commit, so a needless write of texIdx would still
  // show as a set dirty bit.
  pShader->PrepareDraw();
  EXPECT_EQ(Manager()->GetSwitchBlock()->GetDirtyMask() & (1ull << CShaderStateManager::kSwitchTexIdx), 0u);
  pShader->End();
}

TEST_F(ShaderInputsTest, CoordinateIndicesAreUploadedOnlyForVariantsThatReadThem) {
  tools::SLhszLibrary lib = BasicLibrary();
  // The flags are 0 here, where the record of the test above had 0x8. The index 3 is still
  // gathered into its slot, but neither the upload flag nor texIdx changes.
  lib.aKey4 = {Key4(0x0, 1)};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  CDX9TexContext* pSet = MakeTextureSet(1);
  const std::vector<float> before = TexIdx();
  const S_SHADER_INPUT_DESC desc = Desc(1, -1, {Item(0, 3, 0, 0)});
  ASSERT_TRUE(pShader->SetTextureStageBlock(&desc, pSet, 0));
  pShader->PrepareDraw();
  EXPECT_EQ(pShader->GetCoordIndex(0), 3.0f);
  EXPECT_EQ(TexIdx(), before);
  EXPECT_EQ(pShader->GetFlags() & CShader::kFlagUploadCoords, 0u);
}

// --- gathering -----------------------------------------------------------------------------------

TEST_F(ShaderInputsTest, StandardGatherFillsChannelsAndTheSpecialTexture) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.aKey4 = {Key4(0x20 | 0x80, 2)};
  CStandardShader* pShader = Make(lib);
  ASSERT_NE(pShader, nullptr);
  // Two channels and one place for the special item take the first three slots, so textures placed
  // through the stage table start at 3.
  EXPECT_EQ(pShader->GetCoordBase(), 3);
  EXPECT_EQ(pShader->GetSamplerBase(), 3);
  CDX9TexContext* pSet = MakeTextureSet(3);

  struct Case {
    const char* what;
    S_SHADER_INPUT_DESC desc;
    CDX9TexContext* pSet;
    std::vector<const S_DX9_GD_TEX_CTX*> textures;
    std::vector<float> coords;
  };
  // Slots without an item are filled too: a missing channel gets no texture and its own number as
  // coordinate, and a missing special item gets no texture and coordinate 0. Without a set the
  // textures are null, while the special item keeps its coordinate 3.
  const Case cases[] = {
      {"two channels and a special item", Desc(2, 2, {Item(0, 0, 0, 0), Item(1, 1, 0, 0), Item(2, 3, 0, 0)}), pSet,
       {pSet->GetEntry(0), pSet->GetEntry(1), pSet->GetEntry(2)}, {0, 1, 3}},
      {"fewer channels than the variant", Desc(1, 1, {Item(1, 4, 0, 0), Item(2, 2, 0, 0)}), pSet,
       {pSet->GetEntry(1), nullptr, pSet->GetEntry(2)}, {4, 1, 2}},
      {"no special item", Desc(2, -1, {Item(0, 0, 0, 0), Item(1, 1, 0, 0)}), pSet,
       {pSet->GetEntry(0), pSet->GetEntry(1), nullptr}, {0, 1, 0}},
      {"no texture set", Desc(2, 2, {Item(0, 5, 0, 0), Item(1, 6, 0, 0), Item(2, 3, 0, 0)}), nullptr,
       {nullptr, nullptr, nullptr}, {0, 1, 3}},
  };
  for (const Case& c : cases) {
    // One shader serves the cases in turn, so a slot that a gather failed to write would still
    // hold the texture or coordinate of the case before.
    pShader->SetTextureStageBlock(&c.desc, c.pSet, 0);
    pShader->GatherTextureInputs();
    EXPECT_EQ(pShader->GetGatheredCount(), 3u) << c.what;
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(pShader->GetTextureSlot(i), c.textures[i]) << c.what << " slot " << i;
      EXPECT_EQ(pShader->GetCoordIndex(i), c.coords[i]) << c.what << " slot " << i;
    }
    EXPECT_NE(pShader->GetFlags() & CShader::kFlagUploadCoords, 0u);
  }
}

// The shadow-map shader's input mode.
class CAltInputShader : public CStandardShader {
 public:
  // The flag is set in the constructor because SetTextureStageBlock already acts on it: in this
  // mode the variant is chosen by the gather.
  CAltInputShader() { SetFlags(kFlagAltInput); }
};

TEST_F(ShaderInputsTest, AlternateGatherCollectsTheCoverageTextures) {
  tools::SLhszLibrary lib = BasicLibrary();
  lib.aKey4 = {Key4(0, 0), Key4(0x101, 2, {{4, 4}, {4, 4}})};
  CAltInputShader* pShader = Make<CAltInputShader>(lib);
  ASSERT_NE(pShader, nullptr);
  CDX9TexContext* pSet = MakeTextureSet(4);
  // Items 0 and 1 are collected and items 2 and 3 are not. A wSecond of 4 is enough; a wSecond of
  // 1 needs a wD of 4 with it, so item 2 fails with wD 0 and item 3 with wSecond 0.
  const S_SHADER_INPUT_DESC desc =
      Desc(1, -1, {Item(0, 2, 0, 4), Item(1, 3, 0, 1, 0, 4), Item(2, 4, 0, 1, 0, 0), Item(3, 5, 0, 0, 0, 4)});
  EXPECT_TRUE(pShader->SetTextureStageBlock(&desc, pSet, 0)) << "no variant matching in this mode";
  EXPECT_EQ(pShader->GetKeyIndex(4), 0u);
  pShader->GatherTextureInputs();
  EXPECT_EQ(pShader->GetGatheredCount(), 2u);
  // The gather picks the variant from what it collected: two textures choose the record with two
  // channels, although the description names only one.
  EXPECT_EQ(pShader->GetKeyIndex(4), 1u);
  EXPECT_EQ(pShader->GetTextureSlot(0), pSet->GetEntry(0));
  EXPECT_EQ(pShader->GetTextureSlot(1), pSet->GetEntry(1));
  EXPECT_EQ(pShader->GetCoordIndex(0), 2.0f);
  EXPECT_EQ(pShader->GetCoordIndex(1), 3.0f);
  EXPECT_EQ(SwitchValue(CShaderStateManager::kSwitchNStageNum)[0], 2.0f);
  // These are the numbers that kind 4 gives in the channel-code test, so both ways of gathering
  // share one map.
  EXPECT_EQ(Switch4(CShaderStateManager::kSwitchVSAMap),
            (std::vector<float>{-128.0f / 127.0f, 255.0f / 128.0f, 0, 255.0f / 127.0f}));

  // Without a texture set the variant's channels are cleared.
  pShader->SetTextureStageBlock(&desc, nullptr, 0);
  pShader->GatherTextureInputs();
  // The count stays 2 with empty slots. Otherwise the textures of the draw before would stay in
  // place.
  EXPECT_EQ(pShader->GetGatheredCount(), 2u);
  EXPECT_EQ(pShader->GetTextureSlot(0), nullptr);
  EXPECT_EQ(pShader->GetTextureSlot(1), nullptr);
  // Without items nothing is gathered.
  const S_SHADER_INPUT_DESC empty = Desc(0, -1, {});
  pShader->SetTextureStageBlock(&empty, pSet, 0);
  pShader->GatherTextureInputs();
  EXPECT_EQ(pShader->GetGatheredCount(), 0u);
}

}  // namespace
}  // namespace zeb2
