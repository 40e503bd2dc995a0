// The start-up wiring of the layers above the application core: the screens, the game
// systems and the services they provide to the lower layers, and the owners of the
// interim save's sections. Run once on the main thread before the application starts.
#pragma once

void RegisterGameStartup();
