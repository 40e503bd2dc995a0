// The dictionary's set page with the parts it works with (the dimmer, the link list and
// the detail popup), made once for a fuzz run and started afresh on each call.
#pragma once

#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dic_set_page.h"

namespace fuzz {

struct S_DIC_SET_PAGE_PARTS {
  CDicDimmer dimmer;
  CDicList links;
  CDicDetailPopup popup;
  CDicSetPage sets;
};

inline S_DIC_SET_PAGE_PARTS& StartDictionarySetPage() {
  static S_DIC_SET_PAGE_PARTS parts;
  parts.dimmer.Init();
  parts.links.Init(nullptr, &parts.dimmer);
  parts.popup.Init();
  parts.sets.Init(&parts.popup, &parts.links);
  return parts;
}

}  // namespace fuzz
