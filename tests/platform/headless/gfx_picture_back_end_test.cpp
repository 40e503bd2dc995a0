// The seam between the headless device and the picture back end: the device asks the
// registered back end for its follower and tells it of every present, and knows no
// back end by name; the OpenGL back end registers itself when a picture or screenshots
// are chosen and when the program starts its back end.
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/gfx_follow.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/gfx_screenshot.h"
#include "tests/platform/headless/test_gfx_device.h"

namespace plat_test {
namespace {

using namespace plat;
using gfx_internal::CObjectBase;
using gfx_internal::CSurface;
using gfx_internal::SGfxDeviceView;
using gfx_internal::SGfxDraw;
using gfx_internal::SGfxPictureBackEnd;

// What the recording back end heard, in order.
std::vector<std::string> g_events;
// The hooks are plain functions with no context argument, so what they hear goes into globals that
// SetUp resets before each test.
HWND g_hFollowedWindow = nullptr;
const uint32_t* g_pViewRenderStates = nullptr;

// Stands in for a real follower and notes the clears, draws and presents it is told of. The other
// callbacks do nothing, so a call to one of them leaves no trace in g_events.
class CRecordingFollower : public gfx_internal::IGfxFollower {
 public:
  // The destructor adds an event too, so a test can check when the device lets go of the follower
  // it owns.
  ~CRecordingFollower() override { g_events.push_back("follower gone"); }
  void OnObjectGone(const CObjectBase*) override {}
  void OnBeforeLock(CSurface*) override {}
  // The colour is written in decimal, so a clear with 7 becomes "clear 7".
  void OnClear(const RECT&, uint32_t, uint32_t dwColor, float, uint32_t) override {
    g_events.push_back("clear " + std::to_string(dwColor));
  }
  void OnDraw(const SGfxDraw&) override { g_events.push_back("draw"); }
  void OnStretchRect(CSurface*, const RECT&, CSurface*, const RECT&, uint32_t) override {}
  void OnGetRenderTargetData(CSurface*, CSurface*) override {}
  void OnPresent(CSurface*, const D3DGAMMARAMP&, uint32_t) override { g_events.push_back("follower present"); }
  void OnOwnerChange() override {}
  bool ReadSurface(CSurface*, std::vector<uint32_t>*) override { return false; }
};

// Has the signature of pfnCreateFollower. It keeps the window and one pointer of the view, so the
// test can tell that the device passed real values, and hands the new follower over to the caller.
std::unique_ptr<gfx_internal::IGfxFollower> CreateRecordingFollower(HWND hWindow, const SGfxDeviceView& view) {
  g_hFollowedWindow = hWindow;
  g_pViewRenderStates = view.pRenderStates;
  g_events.push_back("follower made");
  return std::make_unique<CRecordingFollower>();
}

// A missing back buffer gives a different text, so the comparison of the whole event list fails
// without a check of its own.
void OnRecordedPresent(CSurface* pBackBuffer, const D3DGAMMARAMP&) {
  g_events.push_back(pBackBuffer != nullptr ? "present hook" : "present hook without back buffer");
}

class GfxPictureBackEndTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    g_events.clear();
    g_hFollowedWindow = nullptr;
    g_pViewRenderStates = nullptr;
    // Swapping in an empty back end returns the one registered before. It is kept for TearDown,
    // and each test starts with none.
    m_previous = gfx_internal::SetGfxPictureBackEnd({});
  }
  // The base fixture is torn down first, while the test's back end is still registered; only then
  // does the earlier registration come back.
  void TearDown() override {
    GfxTest::TearDown();
    gfx_internal::SetGfxPictureBackEnd(m_previous);
    GfxClearPicture();
  }
  // A failed ASSERT here leaves only this helper, and the calling test runs on.
  void ClearAndPresent(uint32_t argb) {
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  SGfxPictureBackEnd m_previous;
};

TEST_F(GfxPictureBackEndTest, TheRegisteredBackEndFollowsTheDeviceAndHearsEachPresentFirst) {
  SGfxPictureBackEnd recording;
  recording.pfnCreateFollower = &CreateRecordingFollower;
  recording.pfnOnPresent = &OnRecordedPresent;
  // Registration must come before CreateDevice, since the follower is asked for while the device
  // is being created.
  gfx_internal::SetGfxPictureBackEnd(recording);
  CreateDevice();
  EXPECT_EQ(g_hFollowedWindow, TestWindow());
  EXPECT_NE(g_pViewRenderStates, nullptr);
  EXPECT_NE(gfx_internal::DeviceFollower(m_pDevice), nullptr);
  ClearAndPresent(7);
  // The release comes before the comparison because the follower's end is the last expected event.
  ReleaseAll();
  EXPECT_EQ(g_events, (std::vector<std::string>{"follower made", "clear 7", "present hook", "follower present",
                                                "follower gone"}));
}

TEST_F(GfxPictureBackEndTest, WithoutABackEndTheDeviceDrawsHeadlessWhateverThePictureChosen) {
  GfxSetPicture(EGfxPicture::OffscreenGl);
  gfx_internal::SetGfxPictureBackEnd({});  // choosing the picture registered OpenGL; take it away again
  CreateDevice();
  EXPECT_FALSE(GfxHasGlPicture(m_pDevice));
  ClearAndPresent(0xFF102030u);
  IGfxSurface* pBackBuffer = nullptr;
  ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
  // The colour is read back from the back buffer itself, so the clear reached its pixels with no
  // follower to draw it.
  EXPECT_EQ(PixelAt(pBackBuffer, 0, 0), 0xFF102030u);
  pBackBuffer->Release();
  EXPECT_TRUE(g_events.empty());
}

TEST_F(GfxPictureBackEndTest, PickingAPictureScreenshotsOrStartingTheBackEndRegistersOpenGl) {
  struct SCase {
    const char* what;
    void (*start)();
  } cases[] = {
      {"picture", [] { GfxSetPicture(EGfxPicture::Headless); }},
      {"screenshots", [] { GfxSetScreenshots("", 1); }},
      {"screenshots from the environment", [] { GfxResetScreenshotsToEnvironment(); }},
      {"back end", [] {
         std::string note;
         StartBackEnd(EBackEnd::kHeadless, &note);
         StopBackEnd();
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so a registration left by the case before cannot satisfy the checks.
    gfx_internal::SetGfxPictureBackEnd({});
    c.start();
    // The swap serves as the getter: it returns what the case registered and removes it again.
    const SGfxPictureBackEnd registered = gfx_internal::SetGfxPictureBackEnd({});
    EXPECT_NE(registered.pfnCreateFollower, nullptr);
    EXPECT_EQ(registered.pfnOnPresent, &gfx_internal::GfxScreenshotOnPresent);
  }
  // Replaces the screenshot settings made by the cases. This registers OpenGL once more, which
  // TearDown then overwrites with m_previous.
  GfxResetScreenshotsToEnvironment();
}

}  // namespace
}  // namespace plat_test
