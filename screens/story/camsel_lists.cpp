/*
 * Turns the saved campaign records into the lists of a selection screen and works out the geometry
 * of its carousel. BuildCamSelLists groups the available campaigns by army, picks the difficulties
 * on offer and sets the cursors that CurrentCampaign later reads. S_CAROUSEL holds only state and
 * a frame counter: Open or StartTurn begins a movement and Step ends it. LayoutCarousel derives
 * each position from that state afresh, so it can be called at any point of a movement.
 */
#include "screens/story/camsel_lists.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "app/save/game_data.h"

namespace {

constexpr float kCamSelPi = std::numbers::pi_v<float>;
constexpr float kCarouselRadiusX = 288.0f;
constexpr float kCarouselDepthY = 64.0f;
constexpr float kCarouselTiltY = 32.0f;
constexpr float kCarouselCentreX = 640.0f;
constexpr float kCarouselCentreY = 360.0f;
constexpr float kBackdropAngle = -0.2670354f;

constexpr float kPortraitAnchor[kCamSelCampaignCount] = {
    0.5f, 0.59765625f, 0.5f, 0.3828125f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.59765625f, 0.3828125f, 0.59765625f, 0.3828125f, 0.5f, 0.5f, 0.5f, 0.5f};

}  // namespace

// An index outside the table falls back to record 0, so the returned reference is valid for any
// input.
const S_CAMPAIGN_RECORD& GetCamSelCampaignRecord(const CGameData& data, int32_t iCampaign) {
  const bool bInTable = iCampaign >= 0 && iCampaign < kCamSelCampaignCount;
  return data.m_aCampaignRecord[bInTable ? iCampaign : 0];
}

int32_t S_CAMSEL_LISTS::CurrentCampaign() const {
  if (m_iArmyCount <= 0 || m_iArmySlot < 0 || m_iArmySlot >= m_iArmyCount) return kCamSelCampaignNone;
  const int32_t iCount = m_aiCampaignCount[m_iArmySlot];
  const int32_t iCursor = m_aiCursor[m_iArmySlot];
  if (iCursor < 0 || iCursor >= iCount) return kCamSelCampaignNone;
  return m_aiCampaign[m_iArmySlot][iCursor];
}

void BuildCamSelLists(const CGameData& data, int32_t iPreCampaign, int32_t iPreDifficulty, PFN_CAMSEL_ARMY pfnArmy,
                      S_CAMSEL_LISTS* pLists) {
  S_CAMSEL_LISTS& lists = *pLists;
  lists = S_CAMSEL_LISTS{};
  for (int32_t a = 0; a < kCamSelArmyCount; ++a) {
    lists.m_aiArmyId[a] = kCamSelArmyNone;
    for (int32_t i = 0; i < kCamSelPerArmy; ++i) lists.m_aiCampaign[a][i] = kCamSelCampaignNone;
  }

  // Which armies hold a cleared campaign, for the top difficulty.
  bool abArmyCleared[kCamSelArmyCount] = {};
  bool bAnyCleared = false;
  for (int32_t c = 0; c < kCamSelCampaignCount; ++c) {
    const S_CAMPAIGN_RECORD& record = data.m_aCampaignRecord[c];
    const uint32_t dwArmy = pfnArmy != nullptr ? pfnArmy(static_cast<uint32_t>(c)) : kCamSelArmyNone;
    // Tested before availability, so a completed campaign counts towards the difficulties even if
    // it is not listed.
    if (record.m_byCompleted != 0) {
      bAnyCleared = true;
      if (dwArmy < static_cast<uint32_t>(kCamSelArmyCount)) abArmyCleared[dwArmy] = true;
    }
    if (record.m_byAvailable == 0 || dwArmy >= static_cast<uint32_t>(kCamSelArmyCount)) continue;
    int32_t iSlot = 0;
    while (iSlot < lists.m_iArmyCount && lists.m_aiArmyId[iSlot] != static_cast<int32_t>(dwArmy)) ++iSlot;
    // Armies get slots in the order their first available campaign turns up: campaigns of armies
    // 2, 0, 2 give slot 0 to army 2 and slot 1 to army 0.
    if (iSlot == lists.m_iArmyCount) lists.m_aiArmyId[lists.m_iArmyCount++] = static_cast<int32_t>(dwArmy);
    int32_t& iCount = lists.m_aiCampaignCount[iSlot];
    // Campaigns beyond an army's capacity are left out.
    if (iCount < kCamSelPerArmy) lists.m_aiCampaign[iSlot][iCount++] = c;
  }

  // Selects the army slot and that army's cursor; a campaign that is not listed changes nothing.
  auto place = [&lists](int32_t iCampaign) {
    for (int32_t a = 0; a < lists.m_iArmyCount; ++a) {
      for (int32_t i = 0; i < lists.m_aiCampaignCount[a]; ++i) {
        if (lists.m_aiCampaign[a][i] == iCampaign) {
          lists.m_iArmySlot = a;
          lists.m_aiCursor[a] = i;
          return;
        }
      }
    }
  };
  // Campaign 10 is the default and the requested one overrides it, so the order matters. If the
  // request is not listed, the default stands.
  place(10);
  place(iPreCampaign);

  lists.m_iDifficultyCount = 3;
  for (int32_t d = 0; d < 3; ++d) lists.m_aiDifficulty[d] = d;
  if (bAnyCleared) lists.m_aiDifficulty[lists.m_iDifficultyCount++] = 3;
  // Every army holding a cleared campaign implies that one was cleared, so 4 is added only after
  // 3.
  if (std::all_of(std::begin(abArmyCleared), std::end(abArmyCleared), [](bool b) { return b; })) {
    lists.m_aiDifficulty[lists.m_iDifficultyCount++] = 4;
  }
  // The second entry is the default, kept when the wanted difficulty is not on offer.
  lists.m_iDifficultyCursor = 1;
  for (int32_t d = 0; d < lists.m_iDifficultyCount; ++d) {
    if (lists.m_aiDifficulty[d] == iPreDifficulty) lists.m_iDifficultyCursor = d;
  }
}

// --- the carousel ------------------------------------------------------------------

void S_CAROUSEL::Open(int32_t iArmySlot, int32_t iCursor) {
  m_iArmySlot = iArmySlot;
  m_iCursor = iCursor;
  m_iTarget = iCursor;
  m_iState = kCarouselOpening;
  m_iCounter = 0;
}

// The cursor stays put until Step ends the turn. With two entries both neighbours are the same one
// and the forward test wins; a target that is no neighbour keeps the previous direction.
void S_CAROUSEL::StartTurn(int32_t iTarget, int32_t iCount) {
  if (iCount <= 0) return;
  m_iTarget = iTarget;
  if (iTarget == (m_iCursor + 1) % iCount) {
    m_iForward = 1;
  } else if (iTarget == (m_iCursor - 1 + iCount) % iCount) {
    m_iForward = 0;
  }
  m_iState = kCarouselTurning;
  m_iCounter = 0;
}

void S_CAROUSEL::Step() {
  if (m_iState != kCarouselOpening && m_iState != kCarouselTurning) return;
  if (++m_iCounter < kCarouselFrames) return;
  // A full turn equals one step, so moving the cursor while the counter returns to 0 leaves the
  // entries where they were.
  if (m_iState == kCarouselTurning) m_iCursor = m_iTarget;
  m_iState = kCarouselShown;
  m_iCounter = 0;
}

void LayoutCarousel(const S_CAROUSEL& carousel, int32_t iCount, S_CAROUSEL_LAYOUT* pLayout) {
  S_CAROUSEL_LAYOUT& layout = *pLayout;
  layout = S_CAROUSEL_LAYOUT{};
  const int32_t n = std::clamp(iCount, 0, kCamSelPerArmy);
  const float t = static_cast<float>(carousel.m_iCounter);
  // The lower bound of 1 avoids a division by zero for an empty list.
  const float fStep = 2.0f * kCamSelPi / static_cast<float>(std::max(n, 1));
  float fTurn = 0.0f;
  if (carousel.m_iState == kCarouselTurning) {
    fTurn = fStep * t / static_cast<float>(kCarouselFrames);
    // A forward turn lowers the angles. Writing it as a full circle minus the turn keeps them from
    // going negative, so the loop below only has to subtract. With four entries and half a turn,
    // the next one goes from pi/2 to pi/4.
    if (carousel.m_iForward != 0) fTurn = 2.0f * kCamSelPi - fTurn;
  }
  const float f = carousel.m_iState == kCarouselOpening
                      ? std::sin(t / static_cast<float>(kCarouselFrames) * kCamSelPi * 0.5f)
                      : 1.0f;
  layout.m_fOpen = f;
  layout.m_iCount = n;

  const int32_t c = n > 0 ? ((carousel.m_iCursor % n) + n) % n : 0;
  for (int32_t i = 0; i < n; ++i) {
    S_CAROUSEL_ENTRY& entry = layout.m_aEntry[i];
    float a = static_cast<float>((n - c + i) % n) * fStep + fTurn;
    while (a > kCamSelPi) a -= 2.0f * kCamSelPi;
    // Sorting reorders the entries, so each one carries its list position.
    entry.m_iIndex = i;
    entry.m_fAngle = a;
    entry.m_fX = kCarouselCentreX + kCarouselRadiusX * std::sin(a);
    // The front entry (angle 0) sits at 640,424; one at pi/2 sits at 928,328 and its opposite at
    // 352,392, which tilts the ring.
    entry.m_fY = kCarouselCentreY + kCarouselDepthY * std::cos(a) - kCarouselTiltY * std::sin(a);
    // 1 at the front, 0 at the back.
    const float d = (kCamSelPi - std::fabs(a)) / kCamSelPi;
    entry.m_fDepth = d;
    // Both curves bend at 0.6 without a jump and reach 1 at the front, so the front entry stands
    // out. The neighbours in a ring of five have depth 0.6: size 0.55, alpha about 0.57, front 0.
    const float s1 = d <= 0.8f ? 0.4f + 0.25f * d : 0.6f + 2.0f * (d - 0.8f);
    const float s2 = d <= 0.7f ? 0.4f + (0.2f / 0.7f) * d : 0.6f + (0.4f / 0.3f) * (d - 0.7f);
    const float g = d <= 0.8f ? 0.0f : (d - 0.8f) / 0.2f;
    entry.m_fSize = s1 * f;
    entry.m_fAlpha = s2 * f;
    entry.m_fFront = g * f;
  }
  // Back to front, so the front entry is drawn last; equal depths keep list order.
  std::stable_sort(layout.m_aEntry, layout.m_aEntry + n, [](const S_CAROUSEL_ENTRY& l, const S_CAROUSEL_ENTRY& r) {
    return std::cos(l.m_fAngle) < std::cos(r.m_fAngle);
  });

  // The backdrop grows with the opening to 1024 by 512 and is rotated about the carousel centre,
  // its right side raised.
  const float fHalfW = 512.0f * f;
  const float fHalfH = 256.0f * f;
  const float fCos = std::cos(kBackdropAngle);
  const float fSin = std::sin(kBackdropAngle);
  const float aCorner[4][2] = {{-fHalfW, -fHalfH}, {fHalfW, -fHalfH}, {-fHalfW, fHalfH}, {fHalfW, fHalfH}};
  for (int32_t k = 0; k < 4; ++k) {
    const float dx = aCorner[k][0];
    const float dy = aCorner[k][1];
    layout.m_afBackdrop[k][0] = kCarouselCentreX + dx * fCos - dy * fSin;
    layout.m_afBackdrop[k][1] = kCarouselCentreY + dx * fSin + dy * fCos;
  }
}

float GetCamSelPortraitAnchor(int32_t iCampaign) {
  return iCampaign >= 0 && iCampaign < kCamSelCampaignCount ? kPortraitAnchor[iCampaign] : 0.5f;
}
