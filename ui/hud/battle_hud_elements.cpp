/*
 * Routes the battle HUD's calls to the concrete element classes by element number, so that callers
 * need only the IBattleHudElements interface. Each switch knows how an element is reached: by a
 * static call for the whole element, through a single shared instance, or through one instance per
 * index. Accessors may give null, and such an element is skipped. A new element needs a case in
 * each switch it takes part in and a name in the table, since an unhandled number does nothing.
 * SetBattleHudElements can put another implementation in place of the one here.
 */
#include "ui/hud/battle_hud_elements.h"

#include "ui/hud/battle_message_window.h"
#include "ui/hud/hud_base_info.h"
#include "ui/hud/hud_battle_announce.h"
#include "ui/hud/hud_battle_clock.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/hud/hud_ko_counter.h"
#include "ui/hud/hud_level_up_banner.h"
#include "ui/hud/hud_officer_panel.h"
#include "ui/hud/hud_player_counter.h"
#include "ui/hud/hud_player_gauge.h"
#include "ui/hud/hud_popup_ring.h"
#include "ui/hud/hud_press_any_button.h"
#include "ui/hud/hud_side_bars.h"
#include "ui/hud/hud_target_gauge.h"
#include "ui/hud/minimap/hud_minimap.h"
#include "ui/hud/world/hud_officer_name_tags.h"
#include "ui/hud/world/hud_player_head_marker.h"
#include "ui/draw/prim_queue.h"

namespace {

// The real elements, each reached through its global pointer; a null one is skipped.
class CRealBattleHudElements final : public IBattleHudElements {
 public:
  // Nothing is reported back to the caller, so the later methods test the instance pointers for
  // themselves. How many instances the two-player flag leads to is decided inside each element's
  // own Create.
  void Create(E_BATTLE_HUD_ELEMENT eElement, bool bTwoPlayers) override {
    switch (eElement) {
      case kHudElementPopupRing: CHudPopupRing::Create(bTwoPlayers); break;
      case kHudElementOfficerPanel: CHudOfficerPanel::Create(bTwoPlayers); break;
      case kHudElementKoCounter: CHudKoCounter::Create(bTwoPlayers); break;
      case kHudElementTargetGauge: CHudTargetGauge::Create(bTwoPlayers); break;
      case kHudElementLevelUpBanner: CHudLevelUpBanner::Create(bTwoPlayers); break;
      case kHudElementSideBars: CHudSideBars::Create(bTwoPlayers); break;
      case kHudElementBattleClock: CHudBattleClock::Create(bTwoPlayers); break;
      case kHudElementBaseInfo: CHudBaseInfo::Create(bTwoPlayers); break;
      // The announce is reached everywhere as one instance without an index, so it takes no player
      // flag.
      case kHudElementBattleAnnounce: CHudBattleAnnounce::Create(); break;
      case kHudElementPressAnyButton: CHudPressAnyButton::Create(bTwoPlayers); break;
      case kHudElementMessageWindow: CBattleMessageWindow::Create(bTwoPlayers); break;
      case kHudElementPlayerGauge: CHudPlayerGauge::Create(bTwoPlayers); break;
      case kHudElementPlayerCounter: CHudPlayerCounter::Create(bTwoPlayers); break;
      case kHudElementMinimap: CHudMinimap::Create(bTwoPlayers); break;
      case kHudElementNameTags: CHudOfficerNameTags::Create(bTwoPlayers); break;
      case kHudElementWorldMarker: CHudPlayerHeadMarker::Create(bTwoPlayers); break;
      default: break;
    }
  }

  // An element ends through Destroy or Release, whichever its class offers. No pointer is tested
  // here, so these static calls are made even for an element that was not created.
  void Destroy(E_BATTLE_HUD_ELEMENT eElement) override {
    switch (eElement) {
      case kHudElementPopupRing: CHudPopupRing::Destroy(); break;
      case kHudElementOfficerPanel: CHudOfficerPanel::Destroy(); break;
      case kHudElementKoCounter: CHudKoCounter::Destroy(); break;
      case kHudElementTargetGauge: CHudTargetGauge::Destroy(); break;
      case kHudElementLevelUpBanner: CHudLevelUpBanner::Destroy(); break;
      case kHudElementSideBars: CHudSideBars::Destroy(); break;
      case kHudElementBattleClock: CHudBattleClock::Destroy(); break;
      case kHudElementBaseInfo: CHudBaseInfo::Destroy(); break;
      // Its destroy also resets every post-effect request of both views.
      case kHudElementBattleAnnounce: CHudBattleAnnounce::Destroy(); break;
      case kHudElementPressAnyButton: CHudPressAnyButton::Destroy(); break;
      case kHudElementMessageWindow: CBattleMessageWindow::Release(); break;
      case kHudElementPlayerGauge: CHudPlayerGauge::Release(); break;
      case kHudElementPlayerCounter: CHudPlayerCounter::Release(); break;
      case kHudElementMinimap: CHudMinimap::Destroy(); break;
      case kHudElementNameTags: CHudOfficerNameTags::Release(); break;
      case kHudElementWorldMarker: CHudPlayerHeadMarker::Release(); break;
      default: break;
    }
  }

  // There is no index here, so one call has to cover every player. Most classes do that in a
  // static method; those with only a reset per instance are walked in a loop.
  void Reset(E_BATTLE_HUD_ELEMENT eElement) override {
    switch (eElement) {
      case kHudElementPopupRing:
        if (CHudPopupRing* p = GetHudPopupRing()) p->Reset();
        break;
      case kHudElementOfficerPanel: CHudOfficerPanel::Reset(); break;
      case kHudElementKoCounter: CHudKoCounter::Reset(); break;
      case kHudElementTargetGauge:
        // Goes over both possible players whatever the size of the battle; a player without an
        // instance is skipped by the null test.
        for (uint32_t i = 0; i < hud_detail::kHudPlayers; ++i) {
          if (CHudTargetGauge* p = GetHudTargetGauge(i)) p->Reset();
        }
        break;
      case kHudElementLevelUpBanner:
        // The same walk as for the target gauge, because this class also resets one instance at a
        // time.
        for (uint32_t i = 0; i < hud_detail::kHudPlayers; ++i) {
          if (CHudLevelUpBanner* p = GetHudLevelUpBanner(i)) p->Reset();
        }
        break;
      case kHudElementSideBars: CHudSideBars::Reset(); break;
      // Hidden, shown value 0.
      case kHudElementBattleClock: CHudBattleClock::Restart(); break;
      case kHudElementBaseInfo: CHudBaseInfo::Reset(); break;
      case kHudElementBattleAnnounce:
        if (CHudBattleAnnounce* p = GetHudBattleAnnounce()) p->Reset();
        break;
      case kHudElementPressAnyButton:
        // SetUp serves as the reset of this element.
        if (CHudPressAnyButton* p = GetHudPressAnyButton()) p->SetUp();
        break;
      // The message cleared, then set up again.
      case kHudElementMessageWindow:
        if (CBattleMessageWindow* p = GetBattleMessageWindow()) p->Restart();
        break;
      case kHudElementPlayerGauge: CHudPlayerGauge::Restart(); break;
      case kHudElementPlayerCounter: CHudPlayerCounter::Restart(); break;
      case kHudElementMinimap:
        if (CHudMinimap* p = GetHudMinimap()) p->Restart();
        break;
      case kHudElementNameTags: CHudOfficerNameTags::Restart(); break;
      case kHudElementWorldMarker: CHudPlayerHeadMarker::Restart(); break;
      default: break;
    }
  }

  // dwIndex picks the instance of elements kept per player. The popup ring, side bars, clock,
  // announce, button prompt, message window and minimap ignore it, so a caller that loops over the
  // players must not pass those once per player, or they advance twice in a frame.
  void Update(E_BATTLE_HUD_ELEMENT eElement, uint32_t dwIndex) override {
    switch (eElement) {
      case kHudElementPopupRing:
        if (CHudPopupRing* p = GetHudPopupRing()) p->Update();
        break;
      case kHudElementOfficerPanel:
        if (CHudOfficerPanel* p = GetHudOfficerPanel(dwIndex)) p->Update();
        break;
      case kHudElementKoCounter:
        if (CHudKoCounter* p = GetHudKoCounter(dwIndex)) p->Update();
        break;
      case kHudElementTargetGauge:
        if (CHudTargetGauge* p = GetHudTargetGauge(dwIndex)) p->Step();
        break;
      case kHudElementLevelUpBanner:
        if (CHudLevelUpBanner* p = GetHudLevelUpBanner(dwIndex)) p->Step();
        break;
      // Shared lengths and clock values, worked out once for both players.
      case kHudElementSideBars: CHudSideBars::Update(); break;
      case kHudElementBattleClock: CHudBattleClock::Update(); break;
      case kHudElementBaseInfo:
        // Both parts are updated whether or not they are shown; only Layout asks for their
        // visibility.
        if (CHudBaseInfo* p = GetHudBaseInfo(dwIndex)) {
          p->UpdateNamePart();
          p->UpdateGaugePart();
        }
        break;
      case kHudElementBattleAnnounce:
        if (CHudBattleAnnounce* p = GetHudBattleAnnounce()) p->Update();
        break;
      case kHudElementPressAnyButton:
        if (CHudPressAnyButton* p = GetHudPressAnyButton()) p->Step();
        break;
      // Only while it holds a message.
      case kHudElementMessageWindow:
        if (CBattleMessageWindow* p = GetBattleMessageWindow(); p != nullptr && p->IsShowing()) p->Update();
        break;
      case kHudElementPlayerGauge:
        if (CHudPlayerGauge* p = GetHudPlayerGauge(dwIndex)) p->Update();
        break;
      case kHudElementPlayerCounter:
        if (CHudPlayerCounter* p = GetHudPlayerCounter(dwIndex)) p->Update();
        break;
      // Both views at once.
      case kHudElementMinimap:
        if (CHudMinimap* p = GetHudMinimap()) p->Update();
        break;
      case kHudElementNameTags:
        if (CHudOfficerNameTags* p = GetHudOfficerNameTags(dwIndex)) p->Update();
        break;
      // The countdown of the player's marker.
      case kHudElementWorldMarker:
        if (CHudPlayerHeadMarker* p = GetHudPlayerHeadMarker(dwIndex)) p->CountDown();
        break;
      default: break;
    }
  }

  // Some elements are laid out only while they are shown or running. Draw makes no such test, so
  // an element's own Draw has to cope with being called while nothing was laid out for it.
  void Layout(E_BATTLE_HUD_ELEMENT eElement, uint32_t dwIndex) override {
    switch (eElement) {
      case kHudElementPopupRing:
        // One object holds both views, so the index goes to the method and not to the accessor.
        // Draw does the same with DrawView.
        if (CHudPopupRing* p = GetHudPopupRing()) p->LayoutView(dwIndex);
        break;
      case kHudElementOfficerPanel:
        // The null test has to stand first, because && stops there and IsShown is then not called
        // on a null pointer.
        if (CHudOfficerPanel* p = GetHudOfficerPanel(dwIndex); p != nullptr && p->IsShown()) {
          p->LayoutPlates();
          p->LayoutGauge();
        }
        break;
      case kHudElementKoCounter:
        if (CHudKoCounter* p = GetHudKoCounter(dwIndex)) {
          // Digits and milestone are two separate steps and both run each time, with no visibility
          // test here.
          p->LayoutDigits();
          p->LayoutMilestone();
        }
        break;
      case kHudElementTargetGauge:
        if (CHudTargetGauge* p = GetHudTargetGauge(dwIndex)) p->Layout();
        break;
      case kHudElementLevelUpBanner:
        if (CHudLevelUpBanner* p = GetHudLevelUpBanner(dwIndex)) p->Layout();
        break;
      case kHudElementSideBars:
        // Unlike the static Update, this goes through the instance of the given index, so it has
        // to be called once for each index in use.
        if (CHudSideBars* p = GetHudSideBars(dwIndex)) p->Layout();
        break;
      case kHudElementBattleClock:
        if (CHudBattleClock* p = GetHudBattleClock(dwIndex)) p->Layout();
        break;
      case kHudElementBaseInfo:
        if (CHudBaseInfo* p = GetHudBaseInfo(dwIndex)) {
          // The two parts are shown independently, so either can be laid out without the other.
          if (p->IsNameShown()) p->LayoutNamePart();
          if (p->IsGaugeShown()) p->LayoutGaugePart();
        }
        break;
      case kHudElementBattleAnnounce:
        // No new placement is made here once the run has ended, although Draw is still called
        // after that.
        if (CHudBattleAnnounce* p = GetHudBattleAnnounce(); p != nullptr && p->IsRunning()) p->Layout();
        break;
      case kHudElementPressAnyButton:
        if (CHudPressAnyButton* p = GetHudPressAnyButton()) p->Layout();
        break;
      // Banner or speaker window by its style, only while it holds a message.
      case kHudElementMessageWindow:
        // Prepare is the layout step of this class, as it is for the gauge, counter, minimap, name
        // tags and head marker below.
        if (CBattleMessageWindow* p = GetBattleMessageWindow(); p != nullptr && p->IsShowing()) p->Prepare();
        break;
      case kHudElementPlayerGauge:
        if (CHudPlayerGauge* p = GetHudPlayerGauge(dwIndex)) p->Prepare();
        break;
      case kHudElementPlayerCounter:
        if (CHudPlayerCounter* p = GetHudPlayerCounter(dwIndex)) p->Prepare();
        break;
      case kHudElementMinimap:
        // The index is not passed on, so a single call per frame is enough for the minimap.
        if (CHudMinimap* p = GetHudMinimap()) p->Prepare();
        break;
      // dwIndex is the view, which is the player's.
      case kHudElementNameTags:
        if (CHudOfficerNameTags* p = GetHudOfficerNameTags(dwIndex)) p->Prepare();
        break;
      case kHudElementWorldMarker:
        if (CHudPlayerHeadMarker* p = GetHudPlayerHeadMarker(dwIndex)) p->Prepare();
        break;
      default: break;
    }
  }

  // Follows the same index rules as Layout, with the null test as the only condition. Elements
  // drawn without an index must be requested once per frame, or they are drawn twice.
  void Draw(E_BATTLE_HUD_ELEMENT eElement, uint32_t dwIndex) override {
    switch (eElement) {
      case kHudElementPopupRing:
        if (CHudPopupRing* p = GetHudPopupRing()) p->DrawView(dwIndex);
        break;
      case kHudElementOfficerPanel:
        // Not guarded by IsShown as in Layout, so a hidden panel still receives this call.
        if (CHudOfficerPanel* p = GetHudOfficerPanel(dwIndex)) p->Draw();
        break;
      case kHudElementKoCounter:
        if (CHudKoCounter* p = GetHudKoCounter(dwIndex)) p->Draw();
        break;
      case kHudElementTargetGauge:
        if (CHudTargetGauge* p = GetHudTargetGauge(dwIndex)) p->Draw();
        break;
      case kHudElementLevelUpBanner:
        if (CHudLevelUpBanner* p = GetHudLevelUpBanner(dwIndex)) p->Draw();
        break;
      case kHudElementSideBars:
        if (CHudSideBars* p = GetHudSideBars(dwIndex)) p->Draw();
        break;
      case kHudElementBattleClock:
        if (CHudBattleClock* p = GetHudBattleClock(dwIndex)) p->Draw();
        break;
      case kHudElementBaseInfo:
        // One Draw covers both the name part and the gauge part, which were laid out separately.
        if (CHudBaseInfo* p = GetHudBaseInfo(dwIndex)) p->Draw();
        break;
      // Running or finished; nothing while idle.
      case kHudElementBattleAnnounce:
        if (CHudBattleAnnounce* p = GetHudBattleAnnounce()) p->Draw();
        break;
      case kHudElementPressAnyButton:
        if (CHudPressAnyButton* p = GetHudPressAnyButton()) p->Draw();
        break;
      // Nothing while closed.
      case kHudElementMessageWindow:
        if (CBattleMessageWindow* p = GetBattleMessageWindow()) p->Draw();
        break;
      case kHudElementPlayerGauge:
        if (CHudPlayerGauge* p = GetHudPlayerGauge(dwIndex)) p->Draw();
        break;
      case kHudElementPlayerCounter:
        if (CHudPlayerCounter* p = GetHudPlayerCounter(dwIndex)) p->Draw();
        break;
      // The picture pass into its render target, then both views.
      case kHudElementMinimap:
        if (CHudMinimap* p = GetHudMinimap()) p->Draw();
        break;
      case kHudElementNameTags:
        if (CHudOfficerNameTags* p = GetHudOfficerNameTags(dwIndex)) p->Draw();
        break;
      case kHudElementWorldMarker:
        if (CHudPlayerHeadMarker* p = GetHudPlayerHeadMarker(dwIndex)) p->Draw();
        break;
      default: break;
    }
  }

  // Only the minimap has work to do at this point; any other element number returns at once.
  void Start(E_BATTLE_HUD_ELEMENT eElement) override {
    if (eElement != kHudElementMinimap) return;
    if (CHudMinimap* p = GetHudMinimap()) {
      // The options are taken first, so they are already in place when the render target is
      // created.
      p->TakeOptions();
      p->CreateRenderTarget();
    }
  }

  // Acts on the whole shared primitive queue and not on one element, which is why it takes no
  // element number. Without a queue it does nothing.
  void Flush() override {
    if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  }
};

CRealBattleHudElements g_RealBattleHudElements;
// The pointer starts at the built-in object, so GetBattleHudElements has something to return
// before SetBattleHudElements is ever called.
IBattleHudElements* g_pBattleHudElements = &g_RealBattleHudElements;

// Indexed by the element number, so the order must follow E_BATTLE_HUD_ELEMENT. One name too many
// fails to compile, but one too few leaves a null pointer in the last place without an error.
constexpr const char* kBattleHudElementNames[kHudElementCount] = {
    "PopupRing", "OfficerPanel", "KoCounter", "TargetGauge", "LevelUpBanner",
    "SideBars",  "BattleClock",  "BaseInfo",  "BattleAnnounce", "PressAnyButton",
    "MessageWindow", "PlayerGauge", "PlayerCounter", "Minimap", "NameTags", "WorldMarker",
};

}  // namespace

// The range test comes before the table is read, so kHudElementCount itself already gives the
// question mark.
const char* GetBattleHudElementName(E_BATTLE_HUD_ELEMENT eElement) {
  return eElement < kHudElementCount ? kBattleHudElementNames[eElement] : "?";
}

// Gives whatever was set last. A pointer kept from before a SetBattleHudElements call still leads
// to the earlier object, so fetch it again after a change.
IBattleHudElements* GetBattleHudElements() { return g_pBattleHudElements; }

// Null brings the built-in elements back, so the stored pointer is not null afterwards. Only the
// pointer is kept and nothing is deleted: the caller still owns its object and has to set another
// one, or null, before destroying it. Elements already created through the previous object are
// neither destroyed nor handed over by the change.
void SetBattleHudElements(IBattleHudElements* pElements) {
  g_pBattleHudElements = pElements != nullptr ? pElements : &g_RealBattleHudElements;
}
