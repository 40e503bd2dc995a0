#include "actor/resources/resource_mgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "actor/resources/act_resource_mgrs.h"
#include "actor/resources/act_resource_set.h"
#include "tests/support/link_data_archive_fixture.h"

namespace {

// A resource that counts how many of its kind are alive.
class CCounted final : public zeb2::CResource {
 public:
  explicit CCounted(int32_t nId) : m_nId(nId) { ++s_nAlive; }
  void Destroy() override {
    --s_nAlive;
    delete this;
  }
  int32_t m_nId;
  static inline int32_t s_nAlive = 0;

 private:
  ~CCounted() override = default;
};

// Creates a CCounted from buffers whose first byte is not 0; a first byte of 0 fails.
class CCountedMgr final : public CResourceMgr<CCounted> {
 public:
  CCounted* Create(uint8_t* pBuffer, uint32_t, bool bOwnsBuffer, int32_t nId) override {
    ++m_nCreates;
    const bool bOk = pBuffer != nullptr && pBuffer[0] != 0;
    if (bOwnsBuffer) GetGameHeap().Free(pBuffer);
    return bOk ? new CCounted(nId) : nullptr;
  }
  void SetCount(int32_t n) { m_nCount = n; }
  int32_t m_nCreates = 0;
};

class ResourceMgrTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    m_dwHeapBaseline = HeapFreeBytes();
    CCounted::s_nAlive = 0;
  }
  void TearDown() override {
    m_Mgr.FreeRecords();
    EXPECT_EQ(CCounted::s_nAlive, 0);
    EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline);
    ArchiveTestBase::TearDown();
  }
  // A game-heap buffer of one byte, as the archive hands out.
  static uint8_t* Buffer(uint8_t byFirst = 1) {
    auto* p = static_cast<uint8_t*>(GameHeapAlloc(16, 16));
    p[0] = byFirst;
    return p;
  }

  CCountedMgr m_Mgr;
  uint32_t m_dwHeapBaseline = 0;
};

TEST_F(ResourceMgrTest, EmptyTableFindsNothingEvenOverStaleRecords) {
  EXPECT_EQ(m_Mgr.Find(3), nullptr);  // no records at all
  ASSERT_TRUE(m_Mgr.AllocRecords(4));
  ASSERT_TRUE(m_Mgr.AddEntry(3, Buffer(), 16));
  EXPECT_NE(m_Mgr.Find(3), nullptr);
  EXPECT_EQ(m_Mgr.FindResource(3), nullptr);  // pending
  // A record left behind while the count says 0 is not found.
  m_Mgr.SetCount(0);
  EXPECT_EQ(m_Mgr.Find(3), nullptr);
  EXPECT_EQ(m_Mgr.FindResource(3), nullptr);
  EXPECT_EQ(m_Mgr.FindById(3), nullptr);
  m_Mgr.SetCount(1);
}

TEST_F(ResourceMgrTest, FullTableKeepsItsCountAndReturnsTheRefusedBuffer) {
  ASSERT_TRUE(m_Mgr.AllocRecords(kUnitModelRecords));
  for (int32_t i = 0; i < kUnitModelRecords; ++i) ASSERT_TRUE(m_Mgr.AddEntry(i, Buffer(), 16));
  const uint32_t dwFree = HeapFreeBytes();
  EXPECT_FALSE(m_Mgr.AddEntry(41, Buffer(), 16));
  EXPECT_EQ(m_Mgr.GetCount(), 41);
  EXPECT_EQ(m_Mgr.Find(41), nullptr);
  EXPECT_EQ(HeapFreeBytes(), dwFree) << "the refused buffer went back to the heap";
  uint8_t byKept = 1;
  EXPECT_EQ(m_Mgr.CreateEntry(41, &byKept, 1), nullptr);
  EXPECT_EQ(m_Mgr.m_nCreates, 0);
  // A null buffer (a file the archive did not deliver) adds nothing.
  m_Mgr.ReleaseAll();
  EXPECT_FALSE(m_Mgr.AddEntry(5, nullptr, 0));
  EXPECT_EQ(m_Mgr.GetCount(), 0);
}

TEST_F(ResourceMgrTest, CreatePendingCreatesEachRecordOnceAndAFailureDoesNotBlockAReload) {
  ASSERT_TRUE(m_Mgr.AllocRecords(8));
  ASSERT_TRUE(m_Mgr.AddEntry(10, Buffer(), 16));
  ASSERT_TRUE(m_Mgr.AddEntry(11, Buffer(0), 16));  // fails to create
  m_Mgr.CreatePending();
  m_Mgr.CreatePending();
  EXPECT_EQ(m_Mgr.m_nCreates, 2);
  EXPECT_EQ(CCounted::s_nAlive, 1);
  ASSERT_NE(m_Mgr.FindResource(10), nullptr);
  EXPECT_EQ(m_Mgr.FindResource(10)->m_nId, 10);
  EXPECT_EQ(m_Mgr.Find(11), nullptr);
  EXPECT_EQ(m_Mgr.GetCount(), 2);  // the failed record stays used

  // The reload takes another record and is the one found.
  ASSERT_TRUE(m_Mgr.AddEntry(11, Buffer(), 16));
  m_Mgr.CreatePending();
  EXPECT_EQ(m_Mgr.m_nCreates, 3);
  ASSERT_NE(m_Mgr.FindResource(11), nullptr);
  EXPECT_EQ(m_Mgr.GetCount(), 3);

  // A record released while pending gives its buffer back (ASan and the heap baseline
  // in TearDown see a leak otherwise).
  ASSERT_TRUE(m_Mgr.AddEntry(12, Buffer(), 16));
  m_Mgr.ReleaseAll();
  EXPECT_EQ(CCounted::s_nAlive, 0);
}

TEST_F(ResourceMgrTest, ReleaseExceptKeepsExactlyTheListedIds) {
  ASSERT_TRUE(m_Mgr.AllocRecords(kUnitTextureRecords));
  const std::vector<int32_t> aLoaded = {3, 162, 14, 163, 184, 10, 11, 120};
  for (int32_t n : aLoaded) ASSERT_TRUE(m_Mgr.AddEntry(n, Buffer(), 16));
  m_Mgr.CreatePending();
  const uint8_t abyResident[] = {162, 163, 164, 184};
  m_Mgr.ReleaseExcept(abyResident, sizeof(abyResident));
  EXPECT_EQ(m_Mgr.GetCount(), 3);
  EXPECT_EQ(CCounted::s_nAlive, 3);
  for (int32_t n : aLoaded) {
    const bool bResident = n == 162 || n == 163 || n == 184;
    EXPECT_EQ(m_Mgr.FindResource(n) != nullptr, bResident) << n;
  }
  // Released records are free again.
  ASSERT_TRUE(m_Mgr.AddEntry(3, Buffer(), 16));
  EXPECT_EQ(m_Mgr.GetCount(), 4);
}

TEST(TextureDetailTest, OptionAndReducedFlagGiveTheLevelsDropped) {
  struct Case {
    uint32_t dwReduced;
    int32_t iOption;
    uint32_t dwDetail;
  };
  for (const Case& c : {Case{1, 2, 4}, Case{0, 0, 0}, Case{0, 3, 0}, Case{0, 1, 1}, Case{0, 2, 2}, Case{1, 1, 3},
                        Case{1, 0, 2}, Case{1, 3, 2}, Case{1, -1, 2}}) {
    EXPECT_EQ(GetTextureDetail(c.dwReduced, c.iOption), c.dwDetail) << c.dwReduced << " " << c.iOption;
  }
}

}  // namespace
