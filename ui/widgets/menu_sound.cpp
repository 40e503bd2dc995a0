/*
 * Plays the given menu sound through PlayUiSe at volume 1.0.
 */
#include "ui/widgets/menu_sound.h"

#include "ui/services/ui_sound_services.h"

void PlayMenuSound(uint32_t dwSound) { PlayUiSe(dwSound, 1.0f); }
