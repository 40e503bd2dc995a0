// What every front-end screen does with the shared button guide.
#pragma once

// Starts closing the button guide unless it is hidden (nothing without a guide).
void HideButtonGuide();
// Opens guide text 4 ("Выбрать", "Войти", "Назад", each behind its button).
void ShowButtonGuideBack();
