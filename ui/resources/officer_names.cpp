#include "ui/resources/officer_names.h"

#include <array>
#include <cstddef>

#include "platform/text_cp1251.h"

namespace {

// Names are a given name and a family name: row n takes given name n mod 22 and family
// name n / 22, so every row up to 395 has a name of its own. One row holds a name as
// long as a name field shows (40 glyphs), so every layout that fits a name before
// something else meets a name at its longest.
constexpr const char* kGivenNames[] = {
    plat::kCp1251<"Аран">.m_chars,  plat::kCp1251<"Бажен">.m_chars, plat::kCp1251<"Велимир">.m_chars, plat::kCp1251<"Гордей">.m_chars,
    plat::kCp1251<"Добрян">.m_chars, plat::kCp1251<"Еремей">.m_chars, plat::kCp1251<"Жданко">.m_chars, plat::kCp1251<"Зорян">.m_chars,
    plat::kCp1251<"Игнат">.m_chars, plat::kCp1251<"Казимир">.m_chars, plat::kCp1251<"Лютобор">.m_chars, plat::kCp1251<"Мирослав">.m_chars,
    plat::kCp1251<"Нежата">.m_chars, plat::kCp1251<"Остромир">.m_chars, plat::kCp1251<"Путята">.m_chars, plat::kCp1251<"Ратибор">.m_chars,
    plat::kCp1251<"Светозар">.m_chars, plat::kCp1251<"Твердислав">.m_chars, plat::kCp1251<"Улеб">.m_chars, plat::kCp1251<"Ходота">.m_chars,
    plat::kCp1251<"Ярополк">.m_chars, plat::kCp1251<"Всеволод">.m_chars,
};
constexpr const char* kFamilyNames[] = {
    plat::kCp1251<"Белогор">.m_chars, plat::kCp1251<"Вышата">.m_chars,  plat::kCp1251<"Горислав">.m_chars, plat::kCp1251<"Добрыня">.m_chars,
    plat::kCp1251<"Ельцов">.m_chars,  plat::kCp1251<"Журавин">.m_chars, plat::kCp1251<"Зимогор">.m_chars,  plat::kCp1251<"Каменев">.m_chars,
    plat::kCp1251<"Лесной">.m_chars,  plat::kCp1251<"Медведев">.m_chars, plat::kCp1251<"Невзоров">.m_chars, plat::kCp1251<"Озёрский">.m_chars,
    plat::kCp1251<"Полевой">.m_chars, plat::kCp1251<"Речной">.m_chars,  plat::kCp1251<"Соколов">.m_chars,  plat::kCp1251<"Туманов">.m_chars,
    plat::kCp1251<"Угрюмов">.m_chars, plat::kCp1251<"Ястребов">.m_chars,
};
constexpr size_t kGivenCount = std::size(kGivenNames);
constexpr size_t kFamilyCount = std::size(kFamilyNames);
static_assert(kGivenCount * kFamilyCount >= kOfficerNameCount);

// The longest name a name field shows, and the row that carries it: the character a new
// game's character select offers first, so played battles show it.
constexpr size_t kLongestNameGlyphs = 40;
constexpr uint32_t kLongestNameRow = 10;
constexpr const char* kLongestName = plat::kCp1251<"Твердислав Ярополкович Озёрский-Медведев">.m_chars;

constexpr size_t kNameBytes = kLongestNameGlyphs + 1;

constexpr size_t Length(const char* p) {
  size_t n = 0;
  while (p[n] != '\0') ++n;
  return n;
}

constexpr std::array<std::array<char, kNameBytes>, kOfficerNameCount> BuildNames() {
  std::array<std::array<char, kNameBytes>, kOfficerNameCount> names{};
  for (size_t n = 0; n < kOfficerNameCount; ++n) {
    if (n == kLongestNameRow) {
      for (size_t i = 0; i < Length(kLongestName); ++i) names[n][i] = kLongestName[i];
      continue;
    }
    const char* pGiven = kGivenNames[n % kGivenCount];
    const char* pFamily = kFamilyNames[n / kGivenCount];
    size_t k = 0;
    for (size_t i = 0; i < Length(pGiven); ++i) names[n][k++] = pGiven[i];
    names[n][k++] = ' ';
    for (size_t i = 0; i < Length(pFamily); ++i) names[n][k++] = pFamily[i];
    names[n][k] = '\0';
  }
  return names;
}

static_assert(Length(kLongestName) == kLongestNameGlyphs);
constexpr auto kNames = BuildNames();

}  // namespace

const char* GetOfficerNameText(uint32_t dwRow) { return dwRow < kOfficerNameCount ? kNames[dwRow].data() : ""; }
