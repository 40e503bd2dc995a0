// The battle AI's start-up registration: its answers to the battle state, the actors
// and the view, and the battle world's part of the interim save. Each answers as no AI
// while no battle world exists (the battle screen creates it). The battle HUD's
// answers need no world: they read the battle state, the actors and the stage.
#pragma once

class CActorAiServices;
class CBattleAiServices;
class CViewCrowdQuery;

void RegisterBattleAiProviders();

// The registered objects.
CBattleAiServices& GetBattleAiServicesImpl();
CActorAiServices& GetActorAiServicesImpl();
CViewCrowdQuery& GetViewCrowdQueryImpl();
