/*
 * Holds the battle's Russian texts in fixed tables and looks them up by number: situation names,
 * system messages, army names and free battle names. The lookups check their number and return a
 * static text, falling back to a shared empty one, so a caller never frees the result. Several
 * situation ranges share table rows, which GetSituationText folds together. FormatBattleTitle is
 * the one function that writes text: it joins two or three army names into the caller's buffer,
 * taking the form each name needs after "против".
 */
#include "battle/tables/battle_texts.h"

#include <algorithm>
#include <cstring>

#include "platform/text_cp1251.h"

namespace {

// Returned for numbers without a text, so that a lookup gives a valid pointer that can go straight
// to strlen, as AppendText does.
constexpr const char* kEmpty = "";

// Situations 0 to 14: combat sounds.
constexpr const char* kCombatTexts[15] = {
    plat::kCp1251<"Атака: Слабая">.m_chars,
    plat::kCp1251<"Атака: Нормальная">.m_chars,
    plat::kCp1251<"Атака: Сильная 1">.m_chars,
    plat::kCp1251<"Атака: Сильная 2">.m_chars,
    plat::kCp1251<"Ущерб">.m_chars,
    plat::kCp1251<"Ущерб 2">.m_chars,
    plat::kCp1251<"Ущерб 3">.m_chars,
    plat::kCp1251<"Ущерб 4">.m_chars,
    plat::kCp1251<"Атака Равок">.m_chars,
    plat::kCp1251<"Начать истинный Равок">.m_chars,
    plat::kCp1251<"Закончить истинный Равок">.m_chars,
    plat::kCp1251<"Вызвать особые предметы">.m_chars,
    plat::kCp1251<"Начать поединок">.m_chars,
    plat::kCp1251<"Победа в поединке">.m_chars,
    plat::kCp1251<"Тупик">.m_chars,
};

// Situations 15 to 43: battle lines.
constexpr const char* kBattleLineTexts[29] = {
    plat::kCp1251<"Полководец побежден">.m_chars,
    plat::kCp1251<"Захватить базу">.m_chars,
    plat::kCp1251<"Изменение хода битвы">.m_chars,
    plat::kCp1251<"Неблагоприятное обстоятельство">.m_chars,
    plat::kCp1251<"Бой на склоне">.m_chars,
    plat::kCp1251<"Кризис">.m_chars,
    plat::kCp1251<"1000 убитых">.m_chars,
    plat::kCp1251<"Отступление">.m_chars,
    plat::kCp1251<"Убит">.m_chars,
    plat::kCp1251<"Нападение">.m_chars,
    plat::kCp1251<"Защита">.m_chars,
    plat::kCp1251<"Преследовать полководца">.m_chars,
    plat::kCp1251<"Защита базы">.m_chars,
    plat::kCp1251<"Все атаки">.m_chars,
    plat::kCp1251<"Все защиты">.m_chars,
    plat::kCp1251<"Пойман в ловушку">.m_chars,
    plat::kCp1251<"Обнаружена неожиданная атака">.m_chars,
    plat::kCp1251<"Захвачен врасплох">.m_chars,
    plat::kCp1251<"Отделен">.m_chars,
    plat::kCp1251<"Ожидая в засаде">.m_chars,
    plat::kCp1251<"Готов">.m_chars,
    plat::kCp1251<"Атака 1">.m_chars,
    plat::kCp1251<"Атака 2">.m_chars,
    plat::kCp1251<"Защита">.m_chars,
    plat::kCp1251<"Отступление">.m_chars,
    plat::kCp1251<"Преследование">.m_chars,
    plat::kCp1251<"Удержать">.m_chars,
    plat::kCp1251<"Победа">.m_chars,
    plat::kCp1251<"Поражение">.m_chars,
};

// Situations 44 to 57: relation lines towards a subordinate, then a superior.
constexpr const char* kRelationTexts[14] = {
    plat::kCp1251<"Ободренный - (подчиненный)">.m_chars,
    plat::kCp1251<"Благодарный - (подчиненный)">.m_chars,
    plat::kCp1251<"Содействующий - (подчиненный)">.m_chars,
    plat::kCp1251<"Помогающий - (подчиненный)">.m_chars,
    plat::kCp1251<"Сотрудничество - (подчиненный)">.m_chars,
    plat::kCp1251<"Похвала - (подчиненный)">.m_chars,
    plat::kCp1251<"Движение - (подчиненный)">.m_chars,
    plat::kCp1251<"Ободренный - (начальник)">.m_chars,
    plat::kCp1251<"Благодарный - (начальник)">.m_chars,
    plat::kCp1251<"Содействующий - (начальник)">.m_chars,
    plat::kCp1251<"Помогающий - (начальник)">.m_chars,
    plat::kCp1251<"Сотрудничество - (начальник)">.m_chars,
    plat::kCp1251<"Похвала - (начальник)">.m_chars,
    plat::kCp1251<"Движение - (начальник)">.m_chars,
};

// Situations 58 to 85: relation lines towards a named officer.
constexpr const char* kRelationToTexts[7] = {
    plat::kCp1251<"Ободренный - (к %s)">.m_chars,
    plat::kCp1251<"Благодарный - (к %s)">.m_chars,
    plat::kCp1251<"Содействующий - (к %s)">.m_chars,
    plat::kCp1251<"Помогающий - (к %s)">.m_chars,
    plat::kCp1251<"Сотрудничество - (к %s)">.m_chars,
    plat::kCp1251<"Похвала - (к %s)">.m_chars,
    plat::kCp1251<"Движение - (к %s)">.m_chars,
};

// The position in the table is the message number, so an unused row keeps its kEmpty entry;
// removing one would shift every later message. Rows 4, 14, 15 and 16 are format strings: row 4
// takes an integer, row 14 two strings, rows 15 and 16 one each. The literals are split after \x1b
// because C and 1 are hex digits and would otherwise be read as part of the escape.
constexpr const char* kSystemMessages[kSystemMessageCount] = {
    plat::kCp1251<"Все промежуточные сохранения будут потеряны, когда сохраненный уровень будет очищен. Продолжить в режиме Равок?">.m_chars,  // 0
    plat::kCp1251<"Все промежуточные сохранения будут потеряны, когда сохраненный уровень будет очищен. Продолжить в режиме Свободной игры?">.m_chars,  // 1
    plat::kCp1251<"Второй игрок вступил в битву.">.m_chars,  // 2
    plat::kCp1251<"Второй игрок покинул игру, и битва переключится в одиночный режим. Вы хотите продолжить?">.m_chars,  // 3
    plat::kCp1251<"Осталось промежуточных сохранений: \x1b" "C1%01d\x1b" "R">.m_chars,  // 4
    plat::kCp1251<"Битва будет сохранена на этом моменте. Вы хотите продолжить?">.m_chars,  // 5
    plat::kCp1251<"Выход из текущей битвы и возвращение в главное окно. Вы хотите продолжить?">.m_chars,  // 6
    plat::kCp1251<"Выход из текущей битвы и возвращение в главное окно. Если вы не делали промежуточных сохранений, ваши данные будут потеряны. Вы хотите продолжить?">.m_chars,  // 7
    plat::kCp1251<"База">.m_chars,  // 8
    plat::kCp1251<"Начать битву заново?">.m_chars,  // 9
    plat::kCp1251<"Выйти из битвы и вернуться в меню выбора персонажей?">.m_chars,  // 10
    plat::kCp1251<"Выход из текущей битвы и возвращение в главное окно. Вы хотите продолжить?">.m_chars,  // 11
    kEmpty,  // 12
    plat::kCp1251<"????">.m_chars,  // 13
    plat::kCp1251<"Теперь доступна Легенда о \x1b" "C1%s\x1b" "R. \x1b" "C1%s\x1b" "R теперь доступен в режиме Равок, Свободной игре и Режиме испытаний.">.m_chars,  // 14
    plat::kCp1251<"Персонаж \x1b" "C1%s\x1b" "R теперь доступен для Свободной игры и Режима испытаний.">.m_chars,  // 15
    plat::kCp1251<"Персонаж \x1b" "C1%s\x1b" "R теперь доступен в Речевой галерее в лагере.">.m_chars,  // 16
    plat::kCp1251<"Для персонажа в режиме Равок и Свободной игре тепрь доступен уровень \x1b" "C1Мастер\x1b" "R.">.m_chars,  // 17
    plat::kCp1251<"Для персонажа в режиме Равок и Свободной игре тепрь доступен уровень \x1b" "C1Хаос\x1b" "R.">.m_chars,  // 18
    plat::kCp1251<"Этот файл будет сохранен. Вы хотите продолжить?">.m_chars,  // 19
    plat::kCp1251<"В этом файле нет данных. Отменить выбор?">.m_chars,  // 20
    plat::kCp1251<"Выберите действие, которое вы желаете изменить">.m_chars,  // 21
    plat::kCp1251<"Нет записей">.m_chars,  // 22
    kEmpty,  // 23
    kEmpty,  // 24
    kEmpty,  // 25
    kEmpty,  // 26
    kEmpty,  // 27
    kEmpty,  // 28
    kEmpty,  // 29
    kEmpty,  // 30
    kEmpty,  // 31
    plat::kCp1251<"У вас может быть только 8 единиц оружия. Выберите оружие, которое вам не нужно.">.m_chars,  // 32
    plat::kCp1251<"У вас может быть только 8 лошадей. Выберите лошадей, которые вам не нужны.">.m_chars,  // 33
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
    plat::kCp1251<"Уже существуют сохранённые данные. Вы жотите их перезаписать?">.m_chars,  // 48
    plat::kCp1251<"Сохранение данных отменено.">.m_chars,  // 49
    plat::kCp1251<"Данные игры сохранены.">.m_chars,  // 50
    plat::kCp1251<"Данные игры не сохранены.">.m_chars,  // 51
    plat::kCp1251<"Любые несохранённые данные будут потеряны.\nВы действительно хотите загрузить?">.m_chars,  // 52
    plat::kCp1251<"Загрузка  отменена.">.m_chars,  // 53
    plat::kCp1251<"Данные игры загрузились.">.m_chars,  // 54
    plat::kCp1251<"Данные игры не загрузились.">.m_chars,  // 55
    plat::kCp1251<"Сохранить эти данные?">.m_chars,  // 56
    plat::kCp1251<"Сохранение данных отменено.">.m_chars,  // 57
    plat::kCp1251<"Данные  сохранены.">.m_chars,  // 58
    plat::kCp1251<"Данные игры не сохранены.">.m_chars,  // 59
    plat::kCp1251<"Вы хотите сохранить?">.m_chars,  // 60
    plat::kCp1251<"Перезаписать  данные предыдущей игры?">.m_chars,  // 61
};

// Armies 1 and 13 take another form after "против"; the other names do not change.
constexpr const char* kArmyNames[kArmyCount] = {
    plat::kCp1251<"Ляньчэн">.m_chars,
    plat::kCp1251<"Войско тирана">.m_chars,
    plat::kCp1251<"Байшуй">.m_chars,
    plat::kCp1251<"Цинлин">.m_chars,
    plat::kCp1251<"Юньтай">.m_chars,
    plat::kCp1251<"Лунхай">.m_chars,
    plat::kCp1251<"Сылань">.m_chars,
    plat::kCp1251<"Тунцзян">.m_chars,
    plat::kCp1251<"Хэйшань">.m_chars,
    plat::kCp1251<"Наньлин">.m_chars,
    plat::kCp1251<"Фэнъян">.m_chars,
    plat::kCp1251<"Дунхуа">.m_chars,
    plat::kCp1251<"Сицзян">.m_chars,
    plat::kCp1251<"Мятежники Жёлтой реки">.m_chars,
    plat::kCp1251<"Бэйхэ">.m_chars,
    plat::kCp1251<"Чанлу">.m_chars,
    plat::kCp1251<"Шилань">.m_chars,
};
// "Против" governs the genitive, so "Войско" becomes "Войска" here. Change this together with
// entry 1 of kArmyNames.
constexpr const char* kArmyName1Genitive = plat::kCp1251<"Войска тирана">.m_chars;
constexpr const char* kArmyName13Genitive = plat::kCp1251<"Мятежников Жёлтой реки">.m_chars;

// Indexed by free battle number. If kFreeBattleNameCount grows without a new name, the added
// entries are null pointers, which GetFreeBattleName would return as they are.
constexpr const char* kFreeBattleNames[kFreeBattleNameCount] = {
    plat::kCp1251<"Битва у переправы">.m_chars,
    plat::kCp1251<"Осада Ляньчэна">.m_chars,
    plat::kCp1251<"Поход на Юньтай">.m_chars,
    plat::kCp1251<"Ущелье Сылань">.m_chars,
    plat::kCp1251<"Равнина Наньлин">.m_chars,
    plat::kCp1251<"Оборона Лунхая">.m_chars,
    plat::kCp1251<"Бой у Чёрной горы">.m_chars,
    plat::kCp1251<"Восстание у Жёлтой реки">.m_chars,
    plat::kCp1251<"Штурм Цинлина">.m_chars,
    plat::kCp1251<"Перевал Байшуй">.m_chars,
    plat::kCp1251<"Битва при Фэнъяне">.m_chars,
    plat::kCp1251<"Поход на Дунхуа">.m_chars,
    plat::kCp1251<"Крепость Сицзян">.m_chars,
    plat::kCp1251<"Бой у Бэйхэ">.m_chars,
    plat::kCp1251<"Долина Чанлу">.m_chars,
    plat::kCp1251<"Столкновение у Шиланя">.m_chars,
    plat::kCp1251<"Последний рубеж">.m_chars,
    plat::kCp1251<"Падение тирана">.m_chars,
    plat::kCp1251<"Решающая битва">.m_chars,
    plat::kCp1251<"Западный поход">.m_chars,
    plat::kCp1251<"Восточный поход">.m_chars,
    plat::kCp1251<"Северный поход">.m_chars,
    plat::kCp1251<"Южный поход">.m_chars,
    plat::kCp1251<"Великая битва">.m_chars,
};

// The two spaces on each side are the only separation between the names, since the title code adds
// none; in a single-byte encoding this takes 10 bytes.
constexpr const char* kVersus = plat::kCp1251<"  против  ">.m_chars;

}  // namespace

namespace {

// Gives the name in the form that follows "против". Only armies 1 and 13 have a separate form; any
// other number goes through GetArmyName, so one out of range yields the empty text.
const char* ArmyNameAfterVersus(uint32_t dwArmy) {
  if (dwArmy == 1) return kArmyName1Genitive;
  if (dwArmy == 13) return kArmyName13Genitive;
  return GetArmyName(dwArmy);
}

// Appends to a zero-terminated text in a buffer of nSize bytes, cutting what does not fit.
void AppendText(char* pszOut, size_t nSize, const char* pszText) {
  const size_t nUsed = std::strlen(pszOut);
  // Room left after the text already there, with one byte kept for the terminator: 16 bytes
  // holding 10 characters leave 5. The subtraction is unsigned, so the buffer must have at least
  // one byte and already be terminated inside nSize, or the result wraps to a huge count.
  const size_t nCopy = std::min(std::strlen(pszText), nSize - 1 - nUsed);
  std::memcpy(pszOut + nUsed, pszText, nCopy);
  // memcpy copied no terminator, so it is written here; the next append relies on it to find the
  // end.
  pszOut[nUsed + nCopy] = '\0';
}

}  // namespace

// The range tests run in ascending order, and each one relies on those before it: past the first
// test dwId is at least 15, so dwId - 15 cannot wrap. Adding a range means adjusting both its
// limit and the base subtracted from the id.
const char* GetSituationText(uint32_t dwId) {
  if (dwId < 15) return kCombatTexts[dwId];
  if (dwId < 44) return kBattleLineTexts[dwId - 15];
  if (dwId < 58) return kRelationTexts[dwId - 44];
  // Ids 58 to 85 are four rounds of the same seven lines: 60 and 67 both give row 2. The returned
  // text still contains %s, which the caller has to fill with a name.
  if (dwId < 86) return kRelationToTexts[(dwId - 58) % 7];
  // Ids 86 to 93 reuse the first eight battle lines, so 86 reads the same as 15 and 93 the same as
  // 22.
  if (dwId < 94) return kBattleLineTexts[dwId - 86];
  // The seven battle lines of situations 23 to 29, repeated.
  if (dwId < kSituationTextCount) return kBattleLineTexts[8 + (dwId - 94) % 7];
  return kEmpty;
}

// Rows that take values come back as raw format strings; the caller does the formatting.
const char* GetSystemMessageText(uint32_t dwRow) { return dwRow < kSystemMessageCount ? kSystemMessages[dwRow] : kEmpty; }

const char* GetFreeBattleName(uint32_t dwBattle) {
  return dwBattle < kFreeBattleNameCount ? kFreeBattleNames[dwBattle] : kEmpty;
}

// The form used at the start of a title; after "против" use ArmyNameAfterVersus.
const char* GetArmyName(uint32_t dwArmy) { return dwArmy < kArmyCount ? kArmyNames[dwArmy] : kEmpty; }

// Builds "A против B", or "A против B против C" when dwArmyC is a valid army. Armies 1 and 13 with
// no third give "Войско тирана  против  Мятежников Жёлтой реки": 13 + 10 + 22 characters, so 46
// bytes with the terminator. A smaller buffer gets a cut but terminated title.
void FormatBattleTitle(char* pszOut, size_t nOutSize, uint32_t dwArmyA, uint32_t dwArmyB, uint32_t dwArmyC) {
  // A size of 0 leaves no room even for the terminator and would wrap the room calculation in
  // AppendText.
  if (pszOut == nullptr || nOutSize == 0) return;
  // AppendText starts by measuring the text already in the buffer, so whatever the caller left
  // there must first become an empty text.
  pszOut[0] = '\0';
  // The first army stands before "против" and keeps its plain form, even for 1 and 13.
  AppendText(pszOut, nOutSize, GetArmyName(dwArmyA));
  AppendText(pszOut, nOutSize, kVersus);
  AppendText(pszOut, nOutSize, ArmyNameAfterVersus(dwArmyB));
  // Any number from kArmyCount up means there is no third army, and the separator is left out with
  // the name. The first two armies have no such test: an invalid number there leaves an empty name
  // beside the separator.
  if (dwArmyC < kArmyCount) {
    AppendText(pszOut, nOutSize, kVersus);
    AppendText(pszOut, nOutSize, ArmyNameAfterVersus(dwArmyC));
  }
}
