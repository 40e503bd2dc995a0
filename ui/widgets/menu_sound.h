// The menu sounds the owners of the menu widgets play when they act on the controller:
// a cursor move, a confirm and a cancel, all at volume 1.0 through the UI sound services.
#pragma once

#include <cstdint>

#include "ui/widgets/widget_cycle.h"

void PlayMenuSound(uint32_t dwSound);
inline void PlayMenuCursorSound() { PlayMenuSound(kMenuSoundCursor); }
inline void PlayMenuConfirmSound() { PlayMenuSound(kMenuSoundConfirm); }
inline void PlayMenuCancelSound() { PlayMenuSound(kMenuSoundCancel); }
