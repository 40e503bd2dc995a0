/*
 * Generates the sample dictionary as two entries: the text records, and a texture pack in which
 * each atlas row is a coloured rectangle or a word picture. Everything is computed from record and
 * row numbers by modulo arithmetic, so the links, portraits and filters vary without a
 * hand-written list. The texture path fills block pages, lets PaintSampleLabels put the words on
 * top, and packs the result once. The text path fills a CDictionaryWriter, whose Build makes the
 * bytes when AppendSampleDictionary adds both entries.
 */
#include "tools/sample/front/sample_dictionary.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>

#include "engine/render/dx9_formats.h"
#include "platform/text_cp1251.h"
#include "tools/sample/front/sample_block_page.h"
#include "tools/sample/front/sample_labels.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/atlases/dictionary_atlas.h"

namespace tools {

namespace {

// First letters, cycled over the persons: every tab, and the odd ones the tab rule
// must place (Latin, digit, Ё, lower case).
const char* const kFirst[] = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "К", "Л", "М", "Н", "О",
                              "П", "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Э", "Ю", "Я",
                              "R", "7", "Ё", "д"};
const char* const kSyllable[] = {"ра", "ве", "ли", "мо", "ан", "ту", "ос", "ки", "да", "не", "ор", "ус"};

// The pages that hold word pictures (the top menu's items, the frame's titles, the
// person strip's tabs and labels) have alpha; the others are opaque.
bool HasWords(uint32_t dwTexture) {
  for (const S_SAMPLE_LABEL_GRID& grid : SampleLabelGridsOf(DictionaryAtlasTable())) {
    if (grid.pEntry->wPage == dwTexture) return true;
  }
  return false;
}

}  // namespace

// Atlas rows count from 1, so the span starts at row 1 and element i is row i + 1.
// SampleLabelGridsOf recognises an atlas by its data pointer and size, so a copy of the table
// would find no word grids.
std::span<const S_UI_ATLAS_ENTRY> DictionaryAtlasTable() { return {&DictionaryAtlasRow(1), kDictionaryAtlasRows}; }

Gt1gFile BuildSampleDictionaryFile() {
  std::vector<CBlockPage> aPages;
  for (uint32_t k = 0; k < kDictionaryPackTextures; ++k) {
    uint32_t dwWidth = 0, dwHeight = 0;
    GetDictionaryPackTextureSize(k, &dwWidth, &dwHeight);
    // PaintSampleLabels clears a word entry to transparent first, so a page with words needs the
    // alpha format.
    aPages.emplace_back(Log2OfPageSide(dwWidth, k), Log2OfPageSide(dwHeight, k),
                        HasWords(k) ? zeb2::kDX9FormatDXT5 : zeb2::kDX9FormatDXT1);
  }
  // The backdrop: bands from dusk blue to a warm horizon over the 1280 x 720 picture.
  for (uint32_t y = 0; y < 720; y += 48) {
    // Fifteen bands: the top one is (40, 40, 90) and the last, at y = 672, is (152, 96, 34).
    aPages[0].Fill(0, y, 1280, 48, 0xFF000000u | (40 + y / 6) << 16 | (40 + y / 12) << 8 | (90 - y / 12));
  }
  for (uint32_t r = 1; r <= kDictionaryAtlasRows; ++r) {
    const S_UI_ATLAS_ENTRY& e = DictionaryAtlasRow(r);
    // Each channel stays within 60 to 239, so none spills into its neighbour; row 1 gives (97,
    // 151, 113).
    const uint32_t dwRgb = (60 + r * 37 % 180) << 16 | (60 + r * 91 % 180) << 8 | (60 + r * 53 % 180);
    // The frame is the row's colour at half brightness; the mask drops the bit each channel shifts
    // into the one below.
    aPages[e.wPage].Fill(e.wX, e.wY, e.wWidth, e.wHeight, 0xFF000000u | ((dwRgb >> 1) & 0x7F7F7F));
    // The size test keeps the unsigned subtraction from reaching zero or wrapping; smaller entries
    // stay wholly in the frame colour.
    if (e.wWidth > 8 && e.wHeight > 8) aPages[e.wPage].Fill(e.wX + 4, e.wY + 4, e.wWidth - 8, e.wHeight - 8, 0xFF000000u | dwRgb);
  }
  // Must follow the rectangles, which would otherwise cover the words.
  PaintSampleLabels(&aPages, SampleLabelGridsOf(DictionaryAtlasTable()));
  Gt1gFile file;
  for (const CBlockPage& page : aPages) file.aTextures.push_back(page.Texture());
  return file;
}

namespace {

std::string Cp(const std::string& sUtf8) { return plat::Utf8ToCp1251(sUtf8); }

// The differing steps keep neighbours apart: n = 40 takes first letter 8 and syllables 5, 11 and
// 4, giving "Итуус ан".
std::string PersonName(uint32_t n) {
  std::string s = kFirst[n % std::size(kFirst)];
  s += kSyllable[n / 7 % std::size(kSyllable)];
  s += kSyllable[(n * 5 + 3) % std::size(kSyllable)];
  s += " ";
  s += kSyllable[n % std::size(kSyllable)];
  return Cp(s);
}

std::string DictionaryNumbered(const char* pszUtf8, uint32_t n) {
  char sz[96];
  std::snprintf(sz, sizeof(sz), pszUtf8, n);
  return Cp(sz);
}

}  // namespace

CDictionaryWriter BuildSampleDictionary() {
  CDictionaryWriter w;
  for (uint32_t p = 0; p < kDicPageCount; ++p) {
    S_DIC_WRITER_PAGE& page = w.m_aPage[p];
    // Without the cap, page 140 would open a fifteenth chapter.
    page.byChapter = static_cast<uint8_t>(p < 130 ? p / 10 : 13);
    page.sTitle = DictionaryNumbered("Глава %u", page.byChapter + 1) + DictionaryNumbered(", страница %u", p % 10 + 1);
    page.sText = DictionaryNumbered("Летопись, страница %u. Здесь рассказано о том, что было.", p);
    page.byPortrait = static_cast<uint8_t>(p % 3 == 0 ? p % 41 : kDicOfficerNone);
    page.byBanner = static_cast<uint8_t>(p % 10 == 0 ? p / 10 % 23 : kDicBannerNone);
    page.byMap = static_cast<uint8_t>(p % 169 + 1);
    if (p % 2 == 0) page.aLinks = {{kDicLinkPerson, static_cast<uint16_t>(p * 2 % 325)}, {kDicLinkTerm, static_cast<uint16_t>(p % 55)}};
  }
  for (uint32_t n = 0; n < kDicPersonCount; ++n) {
    S_DIC_WRITER_ENTRY& e = w.m_aPerson[n];
    e.sName = PersonName(n);
    e.sSecond = DictionaryNumbered("второе имя %u", n);
    e.sText = DictionaryNumbered("Жизнеописание номер %u: родился, служил, оставил след в летописи.", n);
    // The remainder by 4 covers each case: 0 has neither year, 1 only a birth, 2 only a death, 3
    // both. Person 7 gets 157 and 207; births end at 189, before the earliest death.
    e.nBirth = static_cast<int16_t>(n % 4 == 1 || n % 4 == 3 ? 150 + n % 40 : 0);
    e.nDeath = static_cast<int16_t>(n % 4 >= 2 ? 200 + n % 60 : 0);
    e.byOfficer = static_cast<uint8_t>(n < 41 ? n : kDicOfficerNone);
    e.byFaction = static_cast<uint8_t>(n / 3 % 4);
    e.byMap = static_cast<uint8_t>(n % 5 == 0 ? 0 : n % 169 + 1);
    if (n % 3 != 2) {
      // The modulo wraps the last of the 325 persons round to person 0.
      e.aLinks = {{kDicLinkPerson, static_cast<uint16_t>((n + 1) % 325)},
                  {kDicLinkPicture, static_cast<uint16_t>(n % 19)},
                  {kDicLinkTerm, static_cast<uint16_t>(n % 55)}};
    }
  }
  for (uint32_t n = 0; n < kDicPictureCount; ++n) {
    S_DIC_WRITER_ENTRY& e = w.m_aPicture[n];
    e.sName = DictionaryNumbered("Изображение %u", n + 1);
    e.sText = DictionaryNumbered("Описание изображения %u: место, время, люди.", n + 1);
    e.byPicture = static_cast<uint8_t>(n);
    e.byMap = static_cast<uint8_t>(n * 9 + 1);
    // With 19 pictures the highest person linked is 18 * 17 = 306, so no modulo is needed.
    if (n % 4 != 3) e.aLinks = {{kDicLinkPerson, static_cast<uint16_t>(n * 17)}, {kDicLinkTerm, static_cast<uint16_t>(n)}};
  }
  for (uint32_t n = 0; n < kDicTermCount; ++n) {
    S_DIC_WRITER_ENTRY& e = w.m_aTerm[n];
    e.sName = DictionaryNumbered("Понятие %u", n + 1);
    e.sText = DictionaryNumbered("Толкование понятия %u, как его понимали в те годы.", n + 1);
    if (n % 5 != 4) e.aLinks = {{kDicLinkTerm, static_cast<uint16_t>((n + 1) % 55)}, {kDicLinkPerson, static_cast<uint16_t>(n * 5)}};
  }
  for (uint32_t e = 0; e < w.m_aSet.size(); ++e) {
    S_DIC_WRITER_SET_ENTRY& set = w.m_aSet[e];
    set.sText = DictionaryNumbered("Набор, запись %u", e + 1);
    set.aLinks = {{kDicLinkPerson, static_cast<uint16_t>(e * 2 % 325)}, {kDicLinkPicture, static_cast<uint16_t>(e % 19)}};
    // Sets one bit of 0 to 2 and one of 3 to 6; entry 5 gets 4 | 16 = 20.
    set.wFilter = static_cast<uint16_t>(1u << (e % 3) | 1u << (3 + e % 4));
    set.wEntry = static_cast<uint16_t>(e);
  }
  // Map 0 is left as the writer made it; persons divisible by 5 use that number.
  for (uint32_t n = 1; n < kDicMapCount; ++n) {
    S_DIC_WRITER_MAP& map = w.m_aMap[n];
    for (uint32_t r = 0; r < kDicRegionCount; ++r) map.map.abyRegion[r] = static_cast<uint8_t>((n + r) % 9);
    if (n % 10 == 1) {
      map.map.byMarker = 1;
      map.map.byMarkerX = static_cast<uint8_t>(40 + n % 100);
      map.map.byMarkerY = static_cast<uint8_t>(30 + n % 90);
      // Captions alternate between short and long: map 1 gets the short one, map 11 the long one.
      map.sCaption = DictionaryNumbered(n % 20 == 1 ? "Земля %u" : "Земли и крепости у большой реки, запись %u", n);
    }
  }
  return w;
}

// The first call builds the pack; the reference stays valid until the program exits.
const std::vector<uint8_t>& SampleDictionaryPack() {
  static const std::vector<uint8_t> pack = BuildUiTexturePack(BuildSampleDictionaryFile());
  return pack;
}

void AppendSampleDictionary(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kDictionaryFileId, "ui/dictionary_r.bin", BuildSampleDictionary().Build()});
  pEntries->push_back({kDictionaryPackFileId, "ui/dictionary_r.lzp", SampleDictionaryPack()});
}

}  // namespace tools
