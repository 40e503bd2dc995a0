#include "ui/resources/officer_names.h"

#include <array>
#include <cstddef>

#include "platform/text_cp1251.h"

namespace {

template <plat::cp1251_detail::Utf8Literal S>
inline constexpr auto kCp = plat::literals::operator""_cp1251<S>();

// Names are a given name and a family name: row n takes given name n mod 22 and family
// name n / 22, so every row up to 395 has a name of its own.
constexpr const char* kGivenNames[] = {
    kCp<"Аран">.m_chars,  kCp<"Бажен">.m_chars, kCp<"Велимир">.m_chars, kCp<"Гордей">.m_chars,
    kCp<"Добрян">.m_chars, kCp<"Еремей">.m_chars, kCp<"Жданко">.m_chars, kCp<"Зорян">.m_chars,
    kCp<"Игнат">.m_chars, kCp<"Казимир">.m_chars, kCp<"Лютобор">.m_chars, kCp<"Мирослав">.m_chars,
    kCp<"Нежата">.m_chars, kCp<"Остромир">.m_chars, kCp<"Путята">.m_chars, kCp<"Ратибор">.m_chars,
    kCp<"Светозар">.m_chars, kCp<"Твердислав">.m_chars, kCp<"Улеб">.m_chars, kCp<"Ходота">.m_chars,
    kCp<"Ярополк">.m_chars, kCp<"Всеволод">.m_chars,
};
constexpr const char* kFamilyNames[] = {
    kCp<"Белогор">.m_chars, kCp<"Вышата">.m_chars,  kCp<"Горислав">.m_chars, kCp<"Добрыня">.m_chars,
    kCp<"Ельцов">.m_chars,  kCp<"Журавин">.m_chars, kCp<"Зимогор">.m_chars,  kCp<"Каменев">.m_chars,
    kCp<"Лесной">.m_chars,  kCp<"Медведев">.m_chars, kCp<"Невзоров">.m_chars, kCp<"Озёрский">.m_chars,
    kCp<"Полевой">.m_chars, kCp<"Речной">.m_chars,  kCp<"Соколов">.m_chars,  kCp<"Туманов">.m_chars,
    kCp<"Угрюмов">.m_chars, kCp<"Ястребов">.m_chars,
};
constexpr size_t kGivenCount = std::size(kGivenNames);
constexpr size_t kFamilyCount = std::size(kFamilyNames);
static_assert(kGivenCount * kFamilyCount >= kOfficerNameCount);

constexpr size_t kNameBytes = 32;

constexpr size_t Length(const char* p) {
  size_t n = 0;
  while (p[n] != '\0') ++n;
  return n;
}

constexpr std::array<std::array<char, kNameBytes>, kOfficerNameCount> BuildNames() {
  std::array<std::array<char, kNameBytes>, kOfficerNameCount> names{};
  for (size_t n = 0; n < kOfficerNameCount; ++n) {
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

constexpr auto kNames = BuildNames();

}  // namespace

const char* GetOfficerNameText(uint32_t dwRow) { return dwRow < kOfficerNameCount ? kNames[dwRow].data() : ""; }
