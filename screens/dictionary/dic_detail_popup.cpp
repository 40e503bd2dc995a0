/*
 * Routes one linked record to one of three panels and forwards closing, stepping, layout and
 * drawing to it. m_dwSelector is the shared state: OpenLink sets it, and Selected() turns it into
 * a panel pointer, or null, for the other methods. Close only starts the closing, so Step has to
 * keep running until GetState reports hidden.
 */
#include "screens/dictionary/dic_detail_popup.h"

#include "screens/dictionary/dic_list.h"

void CDicDetailPopup::Init() {
  m_dwSelector = kSelectorNone;
  m_Person.Init(kX, kY);
  m_Picture.Init(kX, kY);
  m_Term.Init(kX, kY);
}

CDicPanelBase* CDicDetailPopup::Selected() {
  switch (m_dwSelector) {
    case kDicLinkPerson: return &m_Person;
    case kDicLinkPicture: return &m_Picture;
    case kDicLinkTerm: return &m_Term;
    default: return nullptr;
  }
}

const CDicPanelBase* CDicDetailPopup::Selected() const { return const_cast<CDicDetailPopup*>(this)->Selected(); }

bool CDicDetailPopup::OpenLink(uint32_t dwKind, uint32_t dwIndex) {
  // Clamping keeps an oversized number from wrapping into a valid one when it is narrowed to 16
  // bits: index 65536 would otherwise become record 0.
  const S_DIC_LINK link{static_cast<uint16_t>(dwKind < 0xFFFF ? dwKind : 0xFFFF),
                        static_cast<uint16_t>(dwIndex < 0xFFFF ? dwIndex : 0xFFFF)};
  if (!IsDicLinkOpenable(link)) {
    m_dwSelector = kSelectorNone;
    return false;
  }
  m_dwSelector = dwKind;
  if (dwKind == kDicLinkPerson) {
    m_Person.Open(dwIndex);
  } else if (dwKind == kDicLinkPicture) {
    m_Picture.Open(dwIndex);
  } else {
    m_Term.StartOpening();
    m_Term.m_dwRecord = dwIndex;
  }
  // The check above admits only the person, picture and term kinds, so Selected() has a panel
  // here.
  Selected()->m_bDarkText = true;
  return true;
}

uint32_t CDicDetailPopup::GetState() const {
  const CDicPanelBase* p = Selected();
  return p != nullptr ? p->m_dwState : CDicPanelBase::kHidden;
}

void CDicDetailPopup::Close() {
  if (CDicPanelBase* p = Selected()) p->StartClosing();
}

void CDicDetailPopup::Step() {
  CDicPanelBase* p = Selected();
  if (p != nullptr && p->m_dwState != CDicPanelBase::kHidden) p->StepState();
}

void CDicDetailPopup::Layout() {
  if (GetState() == CDicPanelBase::kHidden) return;
  if (m_dwSelector == kDicLinkPerson) m_Person.Layout();
  if (m_dwSelector == kDicLinkPicture) m_Picture.Layout();
  if (m_dwSelector == kDicLinkTerm) m_Term.Layout();
}

void CDicDetailPopup::Draw() {
  if (GetState() == CDicPanelBase::kHidden) return;
  if (m_dwSelector == kDicLinkPerson) m_Person.Draw();
  if (m_dwSelector == kDicLinkPicture) m_Picture.Draw();
  if (m_dwSelector == kDicLinkTerm) m_Term.Draw();
}
