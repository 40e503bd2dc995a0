#include "battle/tables/battle_texts.h"

#include <algorithm>
#include <cstring>

#include "platform/text_cp1251.h"

namespace {

// A UTF-8 literal turned into CP1251 bytes at compile time, kept in static storage.
template <plat::cp1251_detail::Utf8Literal S>
inline constexpr auto kCp = plat::literals::operator""_cp1251<S>();

constexpr const char* kEmpty = "";

// Situations 0 to 14: combat sounds.
constexpr const char* kCombatTexts[15] = {
    kCp<"Атака: Слабая">.m_chars,
    kCp<"Атака: Нормальная">.m_chars,
    kCp<"Атака: Сильная 1">.m_chars,
    kCp<"Атака: Сильная 2">.m_chars,
    kCp<"Ущерб">.m_chars,
    kCp<"Ущерб 2">.m_chars,
    kCp<"Ущерб 3">.m_chars,
    kCp<"Ущерб 4">.m_chars,
    kCp<"Атака Равок">.m_chars,
    kCp<"Начать истинный Равок">.m_chars,
    kCp<"Закончить истинный Равок">.m_chars,
    kCp<"Вызвать особые предметы">.m_chars,
    kCp<"Начать поединок">.m_chars,
    kCp<"Победа в поединке">.m_chars,
    kCp<"Тупик">.m_chars,
};

// Situations 15 to 43: battle lines.
constexpr const char* kBattleLineTexts[29] = {
    kCp<"Полководец побежден">.m_chars,
    kCp<"Захватить базу">.m_chars,
    kCp<"Изменение хода битвы">.m_chars,
    kCp<"Неблагоприятное обстоятельство">.m_chars,
    kCp<"Бой на склоне">.m_chars,
    kCp<"Кризис">.m_chars,
    kCp<"1000 убитых">.m_chars,
    kCp<"Отступление">.m_chars,
    kCp<"Убит">.m_chars,
    kCp<"Нападение">.m_chars,
    kCp<"Защита">.m_chars,
    kCp<"Преследовать полководца">.m_chars,
    kCp<"Защита базы">.m_chars,
    kCp<"Все атаки">.m_chars,
    kCp<"Все защиты">.m_chars,
    kCp<"Пойман в ловушку">.m_chars,
    kCp<"Обнаружена неожиданная атака">.m_chars,
    kCp<"Захвачен врасплох">.m_chars,
    kCp<"Отделен">.m_chars,
    kCp<"Ожидая в засаде">.m_chars,
    kCp<"Готов">.m_chars,
    kCp<"Атака 1">.m_chars,
    kCp<"Атака 2">.m_chars,
    kCp<"Защита">.m_chars,
    kCp<"Отступление">.m_chars,
    kCp<"Преследование">.m_chars,
    kCp<"Удержать">.m_chars,
    kCp<"Победа">.m_chars,
    kCp<"Поражение">.m_chars,
};

// Situations 44 to 57: relation lines towards a subordinate, then a superior.
constexpr const char* kRelationTexts[14] = {
    kCp<"Ободренный - (подчиненный)">.m_chars,
    kCp<"Благодарный - (подчиненный)">.m_chars,
    kCp<"Содействующий - (подчиненный)">.m_chars,
    kCp<"Помогающий - (подчиненный)">.m_chars,
    kCp<"Сотрудничество - (подчиненный)">.m_chars,
    kCp<"Похвала - (подчиненный)">.m_chars,
    kCp<"Движение - (подчиненный)">.m_chars,
    kCp<"Ободренный - (начальник)">.m_chars,
    kCp<"Благодарный - (начальник)">.m_chars,
    kCp<"Содействующий - (начальник)">.m_chars,
    kCp<"Помогающий - (начальник)">.m_chars,
    kCp<"Сотрудничество - (начальник)">.m_chars,
    kCp<"Похвала - (начальник)">.m_chars,
    kCp<"Движение - (начальник)">.m_chars,
};

// Situations 58 to 85: relation lines towards a named officer.
constexpr const char* kRelationToTexts[7] = {
    kCp<"Ободренный - (к %s)">.m_chars,
    kCp<"Благодарный - (к %s)">.m_chars,
    kCp<"Содействующий - (к %s)">.m_chars,
    kCp<"Помогающий - (к %s)">.m_chars,
    kCp<"Сотрудничество - (к %s)">.m_chars,
    kCp<"Похвала - (к %s)">.m_chars,
    kCp<"Движение - (к %s)">.m_chars,
};

constexpr const char* kSystemMessages[kSystemMessageCount] = {
    kCp<"Все промежуточные сохранения будут потеряны, когда сохраненный уровень будет очищен. Продолжить в режиме Равок?">.m_chars,  // 0
    kCp<"Все промежуточные сохранения будут потеряны, когда сохраненный уровень будет очищен. Продолжить в режиме Свободной игры?">.m_chars,  // 1
    kCp<"Второй игрок вступил в битву.">.m_chars,  // 2
    kCp<"Второй игрок покинул игру, и битва переключится в одиночный режим. Вы хотите продолжить?">.m_chars,  // 3
    kCp<"Осталось промежуточных сохранений: \x1b" "C1%01d\x1b" "R">.m_chars,  // 4
    kCp<"Битва будет сохранена на этом моменте. Вы хотите продолжить?">.m_chars,  // 5
    kCp<"Выход из текущей битвы и возвращение в главное окно. Вы хотите продолжить?">.m_chars,  // 6
    kCp<"Выход из текущей битвы и возвращение в главное окно. Если вы не делали промежуточных сохранений, ваши данные будут потеряны. Вы хотите продолжить?">.m_chars,  // 7
    kCp<"База">.m_chars,  // 8
    kCp<"Начать битву заново?">.m_chars,  // 9
    kCp<"Выйти из битвы и вернуться в меню выбора персонажей?">.m_chars,  // 10
    kCp<"Выход из текущей битвы и возвращение в главное окно. Вы хотите продолжить?">.m_chars,  // 11
    kEmpty,  // 12
    kCp<"????">.m_chars,  // 13
    kCp<"Теперь доступна Легенда о \x1b" "C1%s\x1b" "R. \x1b" "C1%s\x1b" "R теперь доступен в режиме Равок, Свободной игре и Режиме испытаний.">.m_chars,  // 14
    kCp<"Персонаж \x1b" "C1%s\x1b" "R теперь доступен для Свободной игры и Режима испытаний.">.m_chars,  // 15
    kCp<"Персонаж \x1b" "C1%s\x1b" "R теперь доступен в Речевой галерее в лагере.">.m_chars,  // 16
    kCp<"Для персонажа в режиме Равок и Свободной игре тепрь доступен уровень \x1b" "C1Мастер\x1b" "R.">.m_chars,  // 17
    kCp<"Для персонажа в режиме Равок и Свободной игре тепрь доступен уровень \x1b" "C1Хаос\x1b" "R.">.m_chars,  // 18
    kCp<"Этот файл будет сохранен. Вы хотите продолжить?">.m_chars,  // 19
    kCp<"В этом файле нет данных. Отменить выбор?">.m_chars,  // 20
    kCp<"Выберите действие, которое вы желаете изменить">.m_chars,  // 21
    kCp<"Нет записей">.m_chars,  // 22
    kEmpty,  // 23
    kEmpty,  // 24
    kEmpty,  // 25
    kEmpty,  // 26
    kEmpty,  // 27
    kEmpty,  // 28
    kEmpty,  // 29
    kEmpty,  // 30
    kEmpty,  // 31
    kCp<"У вас может быть только 8 единиц оружия. Выберите оружие, которое вам не нужно.">.m_chars,  // 32
    kCp<"У вас может быть только 8 лошадей. Выберите лошадей, которые вам не нужны.">.m_chars,  // 33
    kEmpty,  // 34
    kEmpty,  // 35
    kEmpty,  // 36
    kEmpty,  // 37
    kEmpty,  // 38
    kEmpty,  // 39
    kEmpty,  // 40
    kEmpty,  // 41
    kEmpty,  // 42
    kEmpty,  // 43
    kEmpty,  // 44
    kEmpty,  // 45
    kEmpty,  // 46
    kEmpty,  // 47
    kCp<"Уже существуют сохранённые данные. Вы жотите их перезаписать?">.m_chars,  // 48
    kCp<"Сохранение данных отменено.">.m_chars,  // 49
    kCp<"Данные игры сохранены.">.m_chars,  // 50
    kCp<"Данные игры не сохранены.">.m_chars,  // 51
    kCp<"Любые несохранённые данные будут потеряны.\nВы действительно хотите загрузить?">.m_chars,  // 52
    kCp<"Загрузка  отменена.">.m_chars,  // 53
    kCp<"Данные игры загрузились.">.m_chars,  // 54
    kCp<"Данные игры не загрузились.">.m_chars,  // 55
    kCp<"Сохранить эти данные?">.m_chars,  // 56
    kCp<"Сохранение данных отменено.">.m_chars,  // 57
    kCp<"Данные  сохранены.">.m_chars,  // 58
    kCp<"Данные игры не сохранены.">.m_chars,  // 59
    kCp<"Вы хотите сохранить?">.m_chars,  // 60
    kCp<"Перезаписать  данные предыдущей игры?">.m_chars,  // 61
};

// Armies 1 and 13 take another form after "против"; the other names do not change.
constexpr const char* kArmyNames[kArmyCount] = {
    kCp<"Ляньчэн">.m_chars,
    kCp<"Войско тирана">.m_chars,
    kCp<"Байшуй">.m_chars,
    kCp<"Цинлин">.m_chars,
    kCp<"Юньтай">.m_chars,
    kCp<"Лунхай">.m_chars,
    kCp<"Сылань">.m_chars,
    kCp<"Тунцзян">.m_chars,
    kCp<"Хэйшань">.m_chars,
    kCp<"Наньлин">.m_chars,
    kCp<"Фэнъян">.m_chars,
    kCp<"Дунхуа">.m_chars,
    kCp<"Сицзян">.m_chars,
    kCp<"Мятежники Жёлтой реки">.m_chars,
    kCp<"Бэйхэ">.m_chars,
    kCp<"Чанлу">.m_chars,
    kCp<"Шилань">.m_chars,
};
constexpr const char* kArmyName1Genitive = kCp<"Войска тирана">.m_chars;
constexpr const char* kArmyName13Genitive = kCp<"Мятежников Жёлтой реки">.m_chars;

constexpr const char* kFreeBattleNames[kFreeBattleNameCount] = {
    kCp<"Битва у переправы">.m_chars,
    kCp<"Осада Ляньчэна">.m_chars,
    kCp<"Поход на Юньтай">.m_chars,
    kCp<"Ущелье Сылань">.m_chars,
    kCp<"Равнина Наньлин">.m_chars,
    kCp<"Оборона Лунхая">.m_chars,
    kCp<"Бой у Чёрной горы">.m_chars,
    kCp<"Восстание у Жёлтой реки">.m_chars,
    kCp<"Штурм Цинлина">.m_chars,
    kCp<"Перевал Байшуй">.m_chars,
    kCp<"Битва при Фэнъяне">.m_chars,
    kCp<"Поход на Дунхуа">.m_chars,
    kCp<"Крепость Сицзян">.m_chars,
    kCp<"Бой у Бэйхэ">.m_chars,
    kCp<"Долина Чанлу">.m_chars,
    kCp<"Столкновение у Шиланя">.m_chars,
    kCp<"Последний рубеж">.m_chars,
    kCp<"Падение тирана">.m_chars,
    kCp<"Решающая битва">.m_chars,
    kCp<"Западный поход">.m_chars,
    kCp<"Восточный поход">.m_chars,
    kCp<"Северный поход">.m_chars,
    kCp<"Южный поход">.m_chars,
    kCp<"Великая битва">.m_chars,
};

constexpr const char* kVersus = kCp<"  против  ">.m_chars;

}  // namespace

namespace {

const char* ArmyNameAfterVersus(uint32_t dwArmy) {
  if (dwArmy == 1) return kArmyName1Genitive;
  if (dwArmy == 13) return kArmyName13Genitive;
  return GetArmyName(dwArmy);
}

// Appends to a zero-terminated text in a buffer of nSize bytes, cutting what does not fit.
void AppendText(char* pszOut, size_t nSize, const char* pszText) {
  const size_t nUsed = std::strlen(pszOut);
  const size_t nCopy = std::min(std::strlen(pszText), nSize - 1 - nUsed);
  std::memcpy(pszOut + nUsed, pszText, nCopy);
  pszOut[nUsed + nCopy] = '\0';
}

}  // namespace

const char* GetSituationText(uint32_t dwId) {
  if (dwId < 15) return kCombatTexts[dwId];
  if (dwId < 44) return kBattleLineTexts[dwId - 15];
  if (dwId < 58) return kRelationTexts[dwId - 44];
  if (dwId < 86) return kRelationToTexts[(dwId - 58) % 7];
  if (dwId < 94) return kBattleLineTexts[dwId - 86];
  // The seven battle lines of situations 23 to 29, repeated.
  if (dwId < kSituationTextCount) return kBattleLineTexts[8 + (dwId - 94) % 7];
  return kEmpty;
}

const char* GetSystemMessageText(uint32_t dwRow) { return dwRow < kSystemMessageCount ? kSystemMessages[dwRow] : kEmpty; }

const char* GetFreeBattleName(uint32_t dwBattle) {
  return dwBattle < kFreeBattleNameCount ? kFreeBattleNames[dwBattle] : kEmpty;
}

const char* GetArmyName(uint32_t dwArmy) { return dwArmy < kArmyCount ? kArmyNames[dwArmy] : kEmpty; }

void FormatBattleTitle(char* pszOut, size_t nOutSize, uint32_t dwArmyA, uint32_t dwArmyB, uint32_t dwArmyC) {
  if (pszOut == nullptr || nOutSize == 0) return;
  pszOut[0] = '\0';
  AppendText(pszOut, nOutSize, GetArmyName(dwArmyA));
  AppendText(pszOut, nOutSize, kVersus);
  AppendText(pszOut, nOutSize, ArmyNameAfterVersus(dwArmyB));
  if (dwArmyC < kArmyCount) {
    AppendText(pszOut, nOutSize, kVersus);
    AppendText(pszOut, nOutSize, ArmyNameAfterVersus(dwArmyC));
  }
}
