// Resources: creation rules, locks with a row pitch wider than the row, buffer lock
// flags, cube and volume levels, reference counting and leak detection.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/platform/headless/test_gfx_device.h"

namespace plat_test {
namespace {

using namespace plat;

class GfxResourceTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    CreateDevice();
  }
  // The pitch is the row's bytes plus the padding, rounded up to the alignment. The configuration
  // starts from the defaults, so a call also puts every other host setting back to its default. It
  // takes effect for a device that already exists.
  static void SetPitch(uint32_t padding, uint32_t alignment) {
    GfxHostConfig config = GfxDefaultHostConfig();
    config.dwPitchPadding = padding;
    config.dwPitchAlignment = alignment;
    GfxSetHostConfig(config);
  }
};

TEST_F(GfxResourceTest, TextureLevelsLockWithAWidePitchAndKeepTheirPixels) {
  SetPitch(12, 16);
  IGfxTexture* texture = nullptr;
  // Zero levels asks for the full chain down to 1 x 1.
  ASSERT_EQ(m_pDevice->CreateTexture(10, 3, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  EXPECT_EQ(texture->GetLevelCount(), 4u) << "10 x 3 has levels of width 10, 5, 2, 1";
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 64) << "40 bytes plus 12, rounded up to 16";
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 10; ++x) {
      // Each pixel holds its own position, y in the second byte and x in the lowest, so (9, 2)
      // reads 0xFF000209 and a wrong row or column shows in the value.
      const uint32_t argb = 0xFF000000u | (y << 8) | x;
      // Rows are reached through Pitch. Here a row has 40 bytes of pixels in a pitch of 64, so
      // stepping by width times 4 would write into the padding.
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &argb, 4);
    }
  }
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  IGfxSurface* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  EXPECT_EQ(PixelAt(level, 9, 2), 0xFF000209u);
  EXPECT_EQ(PixelAt(level, 0, 1), 0xFF000100u);
  level->Release();

  // A rectangle lock points at its first pixel with the same pitch.
  const RECT rect = {3, 1, 5, 3};
  // Right and bottom are exclusive: the rectangle covers x 3 to 4 and y 1 to 2. pBits therefore
  // points at (3, 1), value 0xFF000103, and one pitch further lies (3, 2), value 0xFF000203.
  ASSERT_EQ(texture->LockRect(0, &locked, &rect, D3DLOCK_READONLY), D3D_OK);
  uint32_t first = 0;
  std::memcpy(&first, locked.pBits, 4);
  EXPECT_EQ(first, 0xFF000103u);
  std::memcpy(&first, static_cast<uint8_t*>(locked.pBits) + locked.Pitch, 4);
  EXPECT_EQ(first, 0xFF000203u);
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

  // Block formats lock by rows of 4 x 4 blocks.
  IGfxTexture* dxt = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
  ASSERT_EQ(dxt->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 32) << "two 8-byte blocks plus 12, rounded up to 16";
  ASSERT_EQ(dxt->UnlockRect(0), D3D_OK);
  // Left 2 and right 6 cut through blocks, so the lock is refused. The next rectangle starts and
  // ends on multiples of 4 and covers the last block.
  const RECT unaligned = {2, 0, 6, 4};
  EXPECT_EQ(dxt->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL);
  const RECT aligned = {4, 4, 8, 8};
  ASSERT_EQ(dxt->LockRect(0, &locked, &aligned, 0), D3D_OK);
  ASSERT_EQ(dxt->UnlockRect(0), D3D_OK);

  // Index 1 is the rectangle lock, the second lock of the test; the PixelAt reads before it must
  // add no Lock record. The flags are in a[2] and the rectangle in i, as left, top, right, bottom.
  const GfxLogRecord lock = Log().Filter(GfxCall::Lock)[1];
  EXPECT_EQ(lock.p[0], texture);
  EXPECT_EQ(lock.a[2], D3DLOCK_READONLY);
  EXPECT_EQ(lock.i, (std::vector<int32_t>{3, 1, 5, 3}));
  texture->Release();
  dxt->Release();
}

// Takes one texture of each sort, managed, dynamic and render target, and checks which locks each
// refuses. The refused calls also must not change the lock state, which the later calls on the
// same level depend on.
TEST_F(GfxResourceTest, TextureLockRules) {
  IGfxTexture* managed = nullptr;
  IGfxTexture* dynamic = nullptr;
  IGfxTexture* target = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
            D3D_OK);
  ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                     nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "render targets are not lockable";
  EXPECT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL) << "discard needs dynamic";
  EXPECT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);
  EXPECT_EQ(managed->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "no level 1";
  // Right is 9 on a level 8 wide, one pixel too far.
  const RECT outside = {0, 0, 9, 8};
  EXPECT_EQ(managed->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
  // The refused locks above left nothing locked, so there is nothing to unlock.
  EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL) << "not locked";
  ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "already locked";
  // The refused second lock does not nest: one unlock ends the first.
  EXPECT_EQ(managed->UnlockRect(0), D3D_OK);

  ASSERT_EQ(dynamic->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Fills 32 bytes, the pixels of the first row, which lie within the level whatever the pitch is.
  std::memset(locked.pBits, 0x11, 8 * 4);
  dynamic->UnlockRect(0);
  ASSERT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
  // Only a changed first byte is asked for; the test does not fix what a discarded level holds
  // instead.
  EXPECT_NE(static_cast<uint8_t*>(locked.pBits)[0], 0x11) << "a discarded level does not keep its old content";
  dynamic->UnlockRect(0);
  managed->Release();
  dynamic->Release();
  target->Release();
}

TEST_F(GfxResourceTest, CreationRulesAndInjectedFailures) {
  IGfxTexture* texture = nullptr;
  struct SCase {
    const char* what;
    uint32_t width, height, levels, usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
  };
  // A 256 x 256 texture halves to 1 x 1 in 9 levels, so 9 are accepted and 10 refused. The other
  // rows change the size, format, usage or pool, and show that render target and dynamic usage do
  // not go with the managed pool, and that a depth format needs depth usage.
  const SCase cases[] = {
      {"managed DXT5", 256, 256, 9, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3D_OK},
      {"too many levels", 256, 256, 10, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"zero width", 0, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"past the maximum size", 16384, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"unknown format", 16, 16, 1, 0, 9, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"managed render target", 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL},
      {"managed dynamic", 16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"depth texture", 64, 64, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, D3D_OK},
      {"depth format without depth usage", 64, 64, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"depth texture the host refuses", 64, 64, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D32, D3DPOOL_DEFAULT,
       D3DERR_INVALIDCALL},
      {"DXT render target", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
      {"float render target", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, D3D_OK},
  };
  for (const SCase& c : cases) {
    // Cleared for each case, so a refused creation cannot lead to a second release of the texture
    // from the case before.
    texture = nullptr;
    EXPECT_EQ(m_pDevice->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture, nullptr),
              c.expected)
        << c.what;
    if (texture != nullptr) texture->Release();
  }
  // Power-of-two hardware refuses other sizes.
  GfxHostConfig config = GfxDefaultHostConfig();
  // With this capability set, 24 x 16 is refused because 24 is not a power of two.
  config.adapters[0].caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
  // One creation is let through, then one fails. The first vertex buffer succeeds, the second
  // reports out of video memory and the third succeeds again. The texture refused by the size rule
  // must not use up the skip, or the first buffer would be the one to fail.
  config.dwCreateResourceFailSkip = 1;
  config.dwCreateResourceFailures = 1;
  GfxSetHostConfig(config);
  EXPECT_EQ(m_pDevice->CreateTexture(24, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3DERR_INVALIDCALL);
  IGfxVertexBuffer* first = nullptr;
  IGfxVertexBuffer* second = nullptr;
  IGfxVertexBuffer* third = nullptr;
  EXPECT_EQ(m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &first, nullptr), D3D_OK);
  EXPECT_EQ(m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &second, nullptr), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &third, nullptr), D3D_OK);
  first->Release();
  third->Release();
  IGfxIndexBuffer* indices = nullptr;
  // An index buffer takes an index format; a colour format is refused.
  EXPECT_EQ(m_pDevice->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &first, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &first, nullptr),
            D3DERR_INVALIDCALL);

  // The first record belongs to the first row of the table. The type, width, height and levels are
  // in a[0] to a[3], the format in a[5] and the pool in i.
  const GfxLogRecord created = Log().Filter(GfxCall::CreateResource)[0];
  EXPECT_EQ(created.a[0], D3DRTYPE_TEXTURE);
  EXPECT_EQ((std::vector<uint32_t>{created.a[1], created.a[2], created.a[3], created.a[5]}),
            (std::vector<uint32_t>{256, 256, 9, D3DFMT_DXT5}));
  EXPECT_EQ(created.i, std::vector<int32_t>{D3DPOOL_MANAGED});
}

TEST_F(GfxResourceTest, OversizedRequestsAreRefusedAsOutOfMemory) {
  // Sizes whose byte counts overflow 32 bits must be refused, not allocated short.
  IGfxSurface* surface = nullptr;
  // The pixels need 65536 x 65536 x 16 bytes, which is 2^36. Cut to 32 bits that is 0, so the
  // product must be formed in a wider type before it is compared with the limit. The scratch pool
  // matters: a managed texture of 16384 is already refused as an invalid call, while scratch sizes
  // get as far as the memory limit.
  EXPECT_EQ(m_pDevice->CreateOffscreenPlainSurface(65536, 65536, D3DFMT_A32B32G32R32F, D3DPOOL_SCRATCH, &surface,
                                                   nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(surface, nullptr);
  IGfxTexture* texture = nullptr;
  // Here the low 32 bits are not zero: 0x10000 x 0x10001 x 4 is 0x400040000, which would be cut to
  // 256 KiB and look like a modest request.
  EXPECT_EQ(m_pDevice->CreateTexture(0x10000, 0x10001, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &texture, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  IGfxVertexBuffer* buffer = nullptr;
  // This size fits in 32 bits but lies only 16 below 2^32, so rounding it up or adding a header in
  // 32 bits could wrap to a small number.
  EXPECT_EQ(m_pDevice->CreateVertexBuffer(0xFFFFFFF0u, 0, 0, D3DPOOL_SYSTEMMEM, &buffer, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(buffer, nullptr);

  // The limit holds for a whole texture: each request below has a largest level of
  // at most 1 GiB, and more than 1 GiB with its other faces or levels.
  EXPECT_EQ(m_pDevice->CreateTexture(16384, 16384, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &texture, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  // The largest level is 16384 x 16384 x 4 bytes, exactly 1 GiB. The next one adds 256 MiB, so two
  // levels are already too many, and the full chain is larger still.
  EXPECT_EQ(m_pDevice->CreateTexture(16384, 16384, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &texture, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(texture, nullptr);
  IGfxCubeTexture* cube = nullptr;
  // One face is 8192 x 8192 x 4 bytes, or 256 MiB, and six faces make 1.5 GiB.
  EXPECT_EQ(m_pDevice->CreateCubeTexture(8192, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  // At 16 bytes a pixel each face is 1 GiB and the cube 6 GiB, which no longer fits in 32 bits.
  EXPECT_EQ(m_pDevice->CreateCubeTexture(8192, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &cube, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(cube, nullptr);
  IGfxVolumeTexture* volume = nullptr;
  // The first level is 1024 x 1024 x 256 x 4 bytes, exactly 1 GiB; the second adds 128 MiB.
  EXPECT_EQ(m_pDevice->CreateVolumeTexture(1024, 1024, 256, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &volume, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(volume, nullptr);
  // A refused creation must not leave a half-made object in the live counts.
  for (GfxObjectKind kind : {GfxObjectKind::Texture, GfxObjectKind::CubeTexture, GfxObjectKind::VolumeTexture}) {
    EXPECT_EQ(GfxLiveObjectCount(kind), 0u);
  }
}

// Resource memory is never cleared by writing it, yet a new buffer or texture reads
// zero even where a released one of the same size was written all over.
TEST_F(GfxResourceTest, NewResourcesReadZeroAfterWrittenOnesAreReleased) {
  constexpr uint32_t kBufferBytes = 1 << 20;
  constexpr uint32_t kSide = 256;
  auto allZero = [](const void* p, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
  };
  // The first round mostly leaves written memory behind; the later rounds are the ones that may be
  // given it back.
  for (int round = 0; round < 3; ++round) {
    IGfxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(kBufferBytes, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_TRUE(allZero(data, kBufferBytes)) << "round " << round;
    // The whole buffer is written with a nonzero byte, so any part handed out again without
    // clearing shows up in the next round.
    std::memset(data, 0x5A, kBufferBytes);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);

    IGfxTexture* texture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Pitch times height takes in any padding at the row ends as well, which must read zero like
    // the pixels.
    EXPECT_TRUE(allZero(locked.pBits, static_cast<size_t>(locked.Pitch) * kSide)) << "round " << round;
    std::memset(locked.pBits, 0xA5, static_cast<size_t>(locked.Pitch) * kSide);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Both are released inside the round, so the next requests of the same sizes come after memory
    // of just those sizes was freed.
    texture->Release();
    buffer->Release();
  }
}

// Uses a dynamic buffer for the flags that let a caller refill or append, and a small managed one
// for the range checks and the refusal of those flags.
TEST_F(GfxResourceTest, BufferLocksFollowRangesAndDynamicFlags) {
  IGfxVertexBuffer* dynamic = nullptr;
  IGfxVertexBuffer* fixed = nullptr;
  ASSERT_EQ(m_pDevice->CreateVertexBuffer(28 * 1024, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                          &dynamic, nullptr),
            D3D_OK);
  ASSERT_EQ(m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &fixed, nullptr), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(dynamic->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  std::memset(data, 0x42, 28 * 1024);
  ASSERT_EQ(dynamic->Unlock(), D3D_OK);
  // Appending behind earlier data keeps it; size 0 locks to the end.
  void* tail = nullptr;
  // The offset is 26880 of 28672 bytes, so size 0 locks the last 1792.
  ASSERT_EQ(dynamic->Lock(28 * 960, 0, &tail, D3DLOCK_NOOVERWRITE), D3D_OK);
  // data comes from a lock that has ended and is used only for its address. The distance shows
  // that NOOVERWRITE hands out the same memory as the discard before it.
  EXPECT_EQ(static_cast<uint8_t*>(tail) - static_cast<uint8_t*>(data), 28 * 960);
  EXPECT_EQ(static_cast<uint8_t*>(tail)[0], 0x42);
  ASSERT_EQ(dynamic->Unlock(), D3D_OK);
  ASSERT_EQ(dynamic->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  EXPECT_NE(static_cast<uint8_t*>(data)[0], 0x42) << "discard hands out fresh memory";
  ASSERT_EQ(dynamic->Unlock(), D3D_OK);

  struct SCase {
    uint32_t offset, size, flags;
    HRESULT expected;
  };
  // The buffer has 64 bytes: 60 + 4 just fits, 60 + 8 runs past the end, and at offset 64 size 0
  // has nothing left to lock. The last two rows fail for their flags, which need a dynamic buffer.
  const SCase cases[] = {
      {0, 64, 0, D3D_OK},
      {60, 4, 0, D3D_OK},
      {60, 8, 0, D3DERR_INVALIDCALL},
      {64, 0, 0, D3DERR_INVALIDCALL},
      {0, 0, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
      {0, 0, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
  };
  for (const SCase& c : cases) {
    // Starts as some non-null address, so the null seen after a refused lock can only have been
    // written by Lock.
    data = &data;
    EXPECT_EQ(fixed->Lock(c.offset, c.size, &data, c.flags), c.expected) << c.offset << "+" << c.size;
    if (c.expected == D3D_OK) {
      EXPECT_EQ(fixed->Unlock(), D3D_OK);
    } else {
      EXPECT_EQ(data, nullptr);
    }
  }
  // Each accepted lock was undone in the loop, so an unlock that succeeded here would mean a
  // refused lock had counted.
  EXPECT_EQ(fixed->Unlock(), D3DERR_INVALIDCALL);
  // The two flags contradict each other and are refused together even on a dynamic buffer.
  EXPECT_EQ(dynamic->Lock(0, 0, &data, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);

  // The second record is the append lock, with offset, size and flags in a[0] to a[2]. The size is
  // logged as passed, 0, not as the 1792 bytes it stands for.
  const std::vector<GfxLogRecord> locks = Log().Filter(GfxCall::Lock);
  EXPECT_EQ(locks[1].p[0], dynamic);
  EXPECT_EQ((std::vector<uint32_t>{locks[1].a[0], locks[1].a[1], locks[1].a[2]}),
            (std::vector<uint32_t>{28 * 960, 0, D3DLOCK_NOOVERWRITE}));
  dynamic->Release();
  fixed->Release();
}

TEST_F(GfxResourceTest, CubeFacesAndVolumeSlicesHaveTheirOwnMemory) {
  SetPitch(4, 4);
  IGfxCubeTexture* cube = nullptr;
  // Zero levels gives the full chain of edges 4, 2 and 1.
  ASSERT_EQ(m_pDevice->CreateCubeTexture(4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  EXPECT_EQ(cube->GetLevelCount(), 3u);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &locked, nullptr, 0), D3D_OK);
  // Level 1 is 2 pixels wide: 8 bytes plus 4 of padding, already a multiple of 4.
  EXPECT_EQ(locked.Pitch, 12);
  const uint32_t colour = 0xFF123456u;
  // One pitch plus one pixel reaches (1, 1), the last pixel of the 2 x 2 level.
  std::memcpy(static_cast<uint8_t*>(locked.pBits) + locked.Pitch + 4, &colour, 4);
  ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1), D3D_OK);
  IGfxSurface* face = nullptr;
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &face), D3D_OK);
  EXPECT_EQ(PixelAt(face, 1, 1), colour);
  face->Release();
  // The same level and pixel of the opposite face still reads zero, so the write did not land in
  // memory shared by the faces.
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 1, &face), D3D_OK);
  EXPECT_EQ(PixelAt(face, 1, 1), 0u);
  face->Release();
  // The faces are numbered 0 to 5.
  EXPECT_EQ(cube->LockRect(6, 0, &locked, nullptr, 0), D3DERR_INVALIDCALL);

  IGfxVolumeTexture* volume = nullptr;
  ASSERT_EQ(m_pDevice->CreateVolumeTexture(4, 2, 3, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
  D3DLOCKED_BOX box{};
  ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
  // A row is 4 one-byte pixels plus 4 of padding, and a slice is two such rows, 16 bytes.
  EXPECT_EQ(box.RowPitch, 8);
  EXPECT_EQ(box.SlicePitch, 16);
  ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
  // A box is given as left, top, right, bottom, front, back, the last of each pair exclusive. This
  // one takes x 1 to 2, y 1 and slice 2, the last slice. The box named deep ends at 4 in a volume
  // 3 deep.
  const D3DBOX part = {1, 1, 3, 2, 2, 3};
  ASSERT_EQ(volume->LockBox(0, &box, &part, 0), D3D_OK);
  ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
  const D3DBOX deep = {0, 0, 4, 2, 2, 4};
  EXPECT_EQ(volume->LockBox(0, &box, &deep, 0), D3DERR_INVALIDCALL);
  D3DVOLUME_DESC desc{};
  ASSERT_EQ(volume->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Depth, 3u);
  cube->Release();
  volume->Release();
}

TEST_F(GfxResourceTest, ReferenceCountsAndLeakDetection) {
  // The device alone accounts for two live surfaces; the texture's levels must not raise that
  // number.
  const uint32_t backBuffers = GfxLiveObjectCount(GfxObjectKind::Surface);
  EXPECT_EQ(backBuffers, 2u);
  IGfxTexture* texture = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Texture), 1u);
  IGfxSurface* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
  // The creation and GetSurfaceLevel each hold one reference, so this AddRef makes three. The two
  // releases that follow take it to 1, the caller's own.
  EXPECT_EQ(texture->AddRef(), 3u) << "a level shares its texture's count";
  EXPECT_EQ(texture->Release(), 2u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Surface), backBuffers) << "levels are not separate objects";
  EXPECT_EQ(level->Release(), 1u);

  // A bound texture outlives the caller's reference until it is unbound.
  ASSERT_EQ(m_pDevice->SetTexture(3, texture), D3D_OK);
  // The returned count covers the caller's references only: it is 0 although the binding still
  // keeps the texture alive. Live objects must therefore be judged by GfxLiveObjectCount, not by
  // what Release returns.
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Texture), 1u);
  ASSERT_EQ(m_pDevice->SetTexture(3, nullptr), D3D_OK);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Texture), 0u);

  // A resource keeps its device: releasing the device first leaves both alive.
  IGfxVertexBuffer* buffer = nullptr;
  ASSERT_EQ(m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
  ASSERT_EQ(m_pDevice->SetStreamSource(0, buffer, 0, 16), D3D_OK);
  // The 1 left is the reference the buffer holds on its device. m_pDevice can still be used below
  // for that reason alone.
  EXPECT_EQ(m_pDevice->Release(), 1u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Device), 1u);
  IGfxDevice* owner = nullptr;
  ASSERT_EQ(buffer->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, m_pDevice);
  // GetDevice added a reference, which has to be given back or the device would outlive the
  // buffer.
  owner->Release();
  // The leak is visible in the live counts until the last reference goes.
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::VertexBuffer), 1u);
  // The buffer is still bound to stream 0, but that binding does not keep the pair alive: the
  // buffer's last reference also ends the device, and both counts drop to 0.
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::VertexBuffer), 0u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Device), 0u);
  // The device is gone, so the fixture must not find a pointer to release.
  m_pDevice = nullptr;
  EXPECT_EQ(GfxLiveObjectCount(), 1u) << "only the object is left";
}

TEST_F(GfxResourceTest, BoundLevelsAndHeldBackBuffersKeepTheirOwners) {
  // A level bound as render target keeps its texture after the caller lets go.
  IGfxTexture* texture = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(16, 16, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                     nullptr),
            D3D_OK);
  IGfxSurface* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, level), D3D_OK);
  // The clear goes to the bound level, not to the back buffer, and leaves a colour to look for
  // after the releases.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
  level->Release();
  // Level and texture share one count, so this is the caller's last reference; only the render
  // target binding is left.
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Texture), 1u);
  IGfxSurface* current = nullptr;
  ASSERT_EQ(m_pDevice->GetRenderTarget(0, &current), D3D_OK);
  // Level 1 of a 16 x 16 texture is 8 x 8, so (7, 7) is its last pixel. Reading the colour shows
  // that the memory outlived the caller's references.
  EXPECT_EQ(PixelAt(current, 7, 7), 0xFF336699u);
  current->Release();

  // A back buffer held by the caller keeps the device; the texture goes with it.
  IGfxSurface* back = nullptr;
  ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // The remaining 1 comes from the back buffer held by the caller.
  EXPECT_EQ(m_pDevice->Release(), 1u);
  m_pDevice = nullptr;
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Device), 1u);
  // Releasing the back buffer ends the device, and with it the render target binding that kept the
  // texture. The device's own surfaces go too, so the surface count falls to 0, not to the usual
  // two.
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Device), 0u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Texture), 0u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Surface), 0u);
}

TEST_F(GfxResourceTest, TexturesBindOnlyFromDrawablePools) {
  IGfxTexture* system = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
  EXPECT_EQ(m_pDevice->SetTexture(0, system), D3DERR_INVALIDCALL);
  // Pixel stages run from 0 to 15, and 16 is refused even for null. The vertex samplers have
  // numbers of their own further up and are accepted.
  EXPECT_EQ(m_pDevice->SetTexture(16, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr), D3D_OK);
  // Starts as a non-null pointer, so null afterwards shows both that GetTexture wrote it and that
  // the refused SetTexture left the stage empty.
  IGfxBaseTexture* bound = system;
  m_pDevice->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);
  system->Release();
}

}  // namespace
}  // namespace plat_test
