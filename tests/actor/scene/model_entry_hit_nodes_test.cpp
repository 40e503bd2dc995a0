// The hit-node cache: an entry the table lists copies its nodes and is marked cached;
// a body whose level has fewer than 43 nodes or an unlisted weapon keeps the previous
// cache but is not marked, so nobody reads the stale cache as this frame's.
#include <gtest/gtest.h>

#include "actor/core/model_obj.h"
#include "tests/engine/scene/model/coordinator_fixture.h"

namespace {

using zeb2::coordinator_test::LayeredModelFile;

class HitNodeCacheTest : public zeb2::coordinator_test::CoordinatorTest {};

TEST_F(HitNodeCacheTest, OnlyAnEntryTheTableListsIsMarkedCached) {
  // A one-node model: too few nodes for a body's list.
  zeb2::CModelData* pData = Model(LayeredModelFile({0}, {}));
  ASSERT_NE(pData, nullptr);
  struct SCase {
    const char* pszName;
    uint8_t byKind;
    uint16_t wModelId;
    bool bCached;
  };
  const SCase cases[] = {
      {"body with one node", kEntryKindBody, 60, false},
      {"unlisted weapon (type 100)", kEntryKindWeapon, 172, false},
      {"weapon type 120: node 2", kEntryKindWeapon, 192, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    CModelObj entry;
    S_MATRIX44 node = m_Node;
    node.m[12] = 7.0f;
    entry.m_Model.SetModelData(pData);
    entry.m_Model.pNodeMatrices = &node;
    entry.m_mRoot.m[13] = 9.0f;
    entry.m_bKind = c.byKind;
    entry.m_wModelId = c.wModelId;
    entry.m_wFlags = kEntryInUse | kEntryNodesComplete | kEntryHitNodesCached;  // last frame's cache
    entry.m_amHitNodes[0].m[0] = 42.0f;
    EXPECT_EQ(CacheHitNodes(&entry), c.bCached);
    EXPECT_EQ((entry.m_wFlags & kEntryHitNodesCached) != 0, c.bCached);
    if (c.bCached) {
      // Node 2 lies past the one-node map: the entry's root matrix.
      EXPECT_FLOAT_EQ(entry.m_amHitNodes[0].m[13], 9.0f);
    } else {
      EXPECT_FLOAT_EQ(entry.m_amHitNodes[0].m[0], 42.0f) << "the previous cache is kept";
    }
    entry.m_Model.ReleaseResources();
    entry.m_Model.pNodeMatrices = nullptr;
  }
  pData->Release();
}

}  // namespace
