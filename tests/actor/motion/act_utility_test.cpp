// The pad command and the angle conversions, the setters and tests of the character
// actors' fields, the motion commands for the model worker, the SoukaArea path test,
// the siege-object strike and the boat-sinking list.
#include "actor/motion/act_utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/core/boat_sink.h"
#include "actor/core/model_obj.h"
#include "actor/core/pad_command.h"
#include "actor/core/unit_motion_data.h"
#include "app/input/input_system.h"
#include "engine/system/math_values.h"
#include "engine/scene/channels/worker_channel.h"
#include "stage/collision/cell_maps.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/stage_fixture.h"
#include "tools/stage/cell_map_writer.h"
#include "view/terrain/landscape.h"
#include "view/core/view.h"

namespace {

using zeb2::kPi;

// --- pad command ------------------------------------------------------------------------

TEST(PadCommandTest, StickBytesBecomeAxesAndADirection) {
  S_PAD_COMMAND c;
  // 127 is the rest position of a stick byte, so both axes become 127 - 127 = 0.
  ConvertStickBytesToWorldDirection(&c, 127, 127);
  EXPECT_EQ(c.m_nStickX, 0);
  EXPECT_EQ(c.m_nStickY, 0);
  EXPECT_EQ(c.m_nWorldX, 0);
  EXPECT_EQ(c.m_nWorldZ, 0);
  // Two pi works as the mark for no direction: atan2 yields values from -pi to +pi, so no real
  // heading can be mistaken for it.
  EXPECT_EQ(c.m_fDirection, kActTwoPi) << "a centred stick has no direction";

  // 255 is 128 from rest: clamped to 127. 0 is −127.
  ConvertStickBytesToWorldDirection(&c, 255, 0);
  EXPECT_EQ(c.m_nStickX, 127);
  EXPECT_EQ(c.m_nStickY, -127);
  // No view is set on this command, so the world axes take over the stick axes unturned.
  EXPECT_EQ(c.m_nWorldX, 127);
  EXPECT_EQ(c.m_nWorldZ, -127);
  // The heading is atan2(x, z), with 0 along +z and +pi/2 along +x. Here that gives 3/4 pi.
  EXPECT_NEAR(c.m_fDirection, std::atan2(127.0f, -127.0f), 1e-6f);
}

TEST(PadCommandTest, TheViewTurnsTheStickIntoTheWorld) {
  auto pView = std::make_unique<CView>();
  // Camera right is world −z, camera forward world +x (a camera turned a quarter).
  std::memset(&pView->m_mCameraToWorld, 0, sizeof(S_MATRIX44));
  // The matrix is stored row by row, and a stick axis picks a row: the first row says where stick
  // x goes in the world, the third where stick y goes. Index 2 is thus the z part of the first row
  // and index 8 the x part of the third.
  float* m = pView->m_mCameraToWorld.m;
  m[2] = -1.0f;  // m02
  m[8] = 1.0f;   // m20
  m[5] = 1.0f;
  m[15] = 1.0f;
  S_PAD_COMMAND c;
  c.m_pView = pView.get();
  // 254 - 127 = 127 on stick x. Through the first row (0, 0, -1) this becomes world (0, -127), and
  // atan2(0, -127) is +pi.
  ConvertStickBytesToWorldDirection(&c, 254, 127);  // full right
  EXPECT_EQ(c.m_nStickX, 127);
  EXPECT_EQ(c.m_nWorldX, 0);
  EXPECT_EQ(c.m_nWorldZ, -127);
  EXPECT_NEAR(c.m_fDirection, kPi, 1e-6f);
  // 200 - 127 = 73 on stick y. Through the third row (1, 0, 0) this becomes world x 73 and z 0, a
  // heading of +pi/2.
  ConvertStickBytesToWorldDirection(&c, 127, 200);  // pulled towards the player
  EXPECT_EQ(c.m_nWorldX, 73);
  EXPECT_EQ(c.m_nWorldZ, 0);
  EXPECT_NEAR(c.m_fDirection, kPi / 2, 1e-6f);
}

TEST(PadCommandTest, ReadingThePadNeedsAPlayerAndAView) {
  auto pView = std::make_unique<CView>();
  std::memset(&pView->m_mCameraToWorld, 0, sizeof(S_MATRIX44));
  // Index i * 5 walks the diagonal 0, 5, 10, 15, which makes an identity matrix: the stick then
  // maps to the world unturned.
  for (int i = 0; i < 4; ++i) pView->m_mCameraToWorld.m[i * 5] = 1.0f;
  S_INPUT_RECORD& record = GetInputRecord(1);
  // The record is a reference into the shared input state, so its contents are copied here and put
  // back at the end for the tests that follow. The checks in between are EXPECTs, which do not
  // leave the function, so the restore is reached even when one fails.
  const S_INPUT_RECORD saved = record;
  record.held = 0x123456789abcdef0ull;
  record.moveX = 127;
  record.moveY = 0;

  S_PAD_COMMAND c;
  c.m_nPlayer = 1;
  // A refused read must leave the actions at 0. Both refusals come before the successful read,
  // since otherwise the old actions would still be in the command.
  ReadPlayerPadState(&c);
  EXPECT_EQ(c.GetActions(), 0u) << "no view: nothing read";
  c.m_pView = pView.get();
  c.m_nPlayer = 2;
  ReadPlayerPadState(&c);
  EXPECT_EQ(c.GetActions(), 0u) << "no pad";
  c.m_nPlayer = 1;
  ReadPlayerPadState(&c);
  EXPECT_EQ(c.GetActions(), 0x123456789abcdef0ull);
  // The 64 held bits are kept as two 32-bit words with the low half first, so word 0 holds
  // 0x9abcdef0.
  EXPECT_EQ(c.m_adwActions[0], 0x9abcdef0u);
  // moveX 127 is rest and moveY 0 gives -127, so under the identity view the heading is atan2(0,
  // -127) = +pi.
  EXPECT_EQ(c.m_nWorldZ, -127);
  EXPECT_NEAR(c.m_fDirection, kPi, 1e-6f);
  record = saved;
}

// The reverse conversion: x is 127 times the sine of the direction and y or z is 127 times its
// cosine, cut to whole numbers.
TEST(PadCommandTest, DirectionBackToAxes) {
  S_PAD_COMMAND c;
  c.m_fDirection = kPi / 2;
  DirectionToWorldAxes(&c);
  EXPECT_EQ(c.m_nWorldX, 127);
  EXPECT_EQ(c.m_nWorldZ, 0);
  c.m_fDirection = -kPi / 4;
  DirectionToStickAxes(&c);
  // 127 * sin(-pi/4) is about -89.8. The fraction is dropped towards zero, giving -89 and not -90;
  // the cosine likewise gives 89.
  EXPECT_EQ(c.m_nStickX, -89);
  EXPECT_EQ(c.m_nStickY, 89);
  // The no-direction mark needs its own case: taken as an ordinary angle, two pi has cosine 1 and
  // would push the axis to 127. OR-ing the four results tests that every one of them is 0.
  c.m_fDirection = kActTwoPi;
  DirectionToWorldAxes(&c);
  DirectionToStickAxes(&c);
  EXPECT_EQ(c.m_nWorldX | c.m_nWorldZ | c.m_nStickX | c.m_nStickY, 0);
}

TEST(AngleTest, DirectionsToPitchYawAndZenith) {
  // Filled with 9 so that the zeros expected in elements 2 and 3 must have been written by the
  // call.
  float a[4] = {9, 9, 9, 9};
  DirectionToAngles(S_VECTOR4{0, 1, 0, 0}, a);
  EXPECT_NEAR(a[0], -kPi / 2, 1e-6f) << "pointing up is a negative pitch";
  DirectionToAngles(S_VECTOR4{-1, 0, 0, 0}, a);
  EXPECT_NEAR(a[0], 0.0f, 1e-6f);
  EXPECT_NEAR(a[1], -kPi / 2, 1e-6f);
  EXPECT_EQ(a[2], 0.0f);
  EXPECT_EQ(a[3], 0.0f);
  DirectionToAngles(S_VECTOR4{0, 0, -1, 0}, a);
  EXPECT_NEAR(a[1], kPi, 1e-6f) << "straight back wraps to +pi";

  float fYaw = 9, fZenith = 9;
  // An x part of 0.001 beside y = 1 counts as straight up, and both angles come out exactly 0. A
  // plain atan2(0.001, 0) would give a yaw of pi/2 from what is nearly noise.
  DirectionToYawZenith(0.001f, 1.0f, 0.0f, &fYaw, &fZenith);
  EXPECT_EQ(fYaw, 0.0f);
  EXPECT_EQ(fZenith, 0.0f);
  // The zenith angle is measured from +y: 0 is up, pi/2 is level and pi is straight down.
  // DirectionToAngles differs in that its pitch is 0 when level and negative upwards.
  DirectionToYawZenith(1.0f, 0.0f, 0.0f, &fYaw, &fZenith);
  EXPECT_NEAR(fYaw, kPi / 2, 1e-6f);
  EXPECT_NEAR(fZenith, kPi / 2, 1e-6f);
  DirectionToYawZenith(0.0f, -1.0f, 0.0f, &fYaw, &fZenith);
  EXPECT_NEAR(fZenith, kPi, 1e-6f);
  EXPECT_FLOAT_EQ(ReciprocalSqrt(16.0f), 0.25f);
}

// --- setters and tests on a character actor -------------------------------------------------

class ActDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pActor = std::make_unique<CActData>();
    m_pActor->SetOps(GetActKindOps(kActKindOfficer));
    m_pActor->Activate();
  }
  std::unique_ptr<CActData> m_pActor;
};

TEST_F(ActDataTest, SettersClampAndWrap) {
  CActData* p = m_pActor.get();
  // Value 1 is held between -20 and 64: 100 is cut to 64, -30 is raised to -20, and 12.5 passes
  // unchanged.
  p->SetActionValueB(100.0f);
  EXPECT_EQ(p->m_afActionValue[1], 64.0f);
  p->SetActionValueB(-30.0f);
  EXPECT_EQ(p->m_afActionValue[1], -20.0f);
  p->SetActionValueB(12.5f);
  EXPECT_EQ(p->m_afActionValue[1], 12.5f);

  // Angles are kept above -pi and up to +pi. 3.0 + 0.5 = 3.5 exceeds pi, so a full turn is taken
  // off and about -2.78 is stored.
  p->SetActionAngle(3.0f);
  AddActionAngle(p, 0.5f);
  EXPECT_NEAR(p->m_fActionAngle, 3.5f - 2 * kPi, 1e-5f);
  // Wrapping works from the other side as well: -4 lies below -pi, and a full turn added gives
  // about 2.28.
  p->SetTurnTargetPitch(-4.0f);
  EXPECT_NEAR(p->m_fTurnPitchTarget, -4.0f + 2 * kPi, 1e-5f);
  // The lower end is not part of the range, so each heading has one stored form; straight back is
  // +pi.
  p->SetActionAngle(-kPi);
  EXPECT_NEAR(p->m_fActionAngle, kPi, 1e-6f) << "-pi is stored as +pi";

  // The fourth component is set to 1 beforehand to show that AddToAnchor changes only the first
  // three.
  p->m_vAnchorPos[3] = 1.0f;
  AddToAnchor(p, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(p->m_vAnchorPos[1], 2.0f);
  EXPECT_EQ(p->m_vAnchorPos[3], 1.0f);
}

// Knock speed and knock rise each have a byte value, 0xff, that means keep the actor's present
// value. The angle comes from the argument and is set in every case.
TEST_F(ActDataTest, HitEntryValuesKeepWhatTheEntryLeavesOpen) {
  CActData* p = m_pActor.get();
  S_ATTACK_ROW row{};
  row.aHit[1].byKnockSpeed = 40;
  row.aHit[1].cKnockRise = -5;
  p->m_afActionValue[0] = 1.0f;
  p->m_afActionValue[1] = 2.0f;
  // The entry's 40 and -5 replace the 1 and 2 set before, and the angle 7 wraps to about 0.72.
  p->SetActionFromHitEntry(&row, 1, 7.0f);
  EXPECT_EQ(p->m_afActionValue[0], 40.0f);
  EXPECT_EQ(p->m_afActionValue[1], -5.0f);
  EXPECT_NEAR(p->m_fActionAngle, 7.0f - 2 * kPi, 1e-5f);
  row.aHit[0].byKnockSpeed = 0xff;
  // The rise is signed, so 0xff reads as -1. An entry therefore cannot ask for a rise of exactly
  // -1; it leaves the old value, here the -5 from the previous call.
  row.aHit[0].cKnockRise = -1;  // 0xff
  p->SetActionFromHitEntry(&row, 0, 0.25f);
  EXPECT_EQ(p->m_afActionValue[0], 40.0f);
  EXPECT_EQ(p->m_afActionValue[1], -5.0f);
  EXPECT_EQ(p->m_fActionAngle, 0.25f);
  // With no attack row there are no hit values to take, yet the angle is still stored.
  p->SetActionFromHitEntry(nullptr, 0, 0.5f);
  EXPECT_EQ(p->m_fActionAngle, 0.5f);
}

TEST_F(ActDataTest, FlagAndMotionRowTests) {
  CActData* p = m_pActor.get();
  p->m_adwStateFlags[0] = 0x10;
  p->m_adwStateFlags[1] = 0x4;
  EXPECT_TRUE(p->TestStateFlags(0x30, 0));
  EXPECT_TRUE(p->TestStateFlags(0, 0x6));
  EXPECT_FALSE(p->TestStateFlags(0x8, 0x8));

  auto pData = std::make_unique<CUnitMotionData>();
  pData->m_aMotionRows[12].adwFlags[0] = 0x0f;
  pData->m_aMotionRows[12].adwFlags[1] = 0x30;
  // The four bytes are two start and end pairs, so hand n reads bytes 2n and 2n + 1: frames 4 to 9
  // for hand 0 and 14 to 19 for hand 1.
  pData->m_aMotionRows[12].abyHandWindow[0] = 4;
  pData->m_aMotionRows[12].abyHandWindow[1] = 9;
  pData->m_aMotionRows[12].abyHandWindow[2] = 14;
  pData->m_aMotionRows[12].abyHandWindow[3] = 19;
  p->m_pUnitData = pData.get();
  p->m_nMotion = 12;
  // Unlike TestStateFlags, this needs all bits of both masks. 0x05 lies within 0x0f and 0x10
  // within 0x30, whereas 0x15 asks for bit 0x10, which 0x0f lacks.
  EXPECT_TRUE(TestMotionFlagsAll(p, 0x05, 0x10));
  EXPECT_FALSE(TestMotionFlagsAll(p, 0x15, 0x10)) << "every bit of the mask";
  // Empty masks would be met by any row, so a false result here can only come from the missing
  // row.
  p->m_nMotion = -1;
  EXPECT_FALSE(TestMotionFlagsAll(p, 0, 0)) << "no row";
  const S_MOTION_ROW* pRow = &pData->m_aMotionRows[12];
  EXPECT_EQ(GetHandWindowStart(pRow, 0), 4);
  EXPECT_EQ(GetHandWindowEnd(pRow, 0), 9);
  EXPECT_EQ(GetHandWindowStart(pRow, 1), 14);
  EXPECT_EQ(GetHandWindowEnd(pRow, 1), 19);

  // Without motion data the length counts as 0: the end is reached at frame 0.
  p->m_fMotionSpeed = 1.0f;
  p->m_fMotionFrame = -0.5f;
  EXPECT_FALSE(IsMotionNearEnd(p));
  p->m_fMotionFrame = 0.0f;
  EXPECT_TRUE(IsMotionNearEnd(p));

  // The range 10 to 14 includes both ends; 9 and 15 are the neighbours just outside it.
  for (int32_t nKind : {9, 10, 12, 14, 15}) {
    p->m_nActKind = nKind;
    EXPECT_EQ(IsArmsKind(p), nKind >= 10 && nKind <= 14) << nKind;
  }
  S_BODY_SHAPE shape;
  // Fills the shape with a non-zero pattern first, so the zeros checked below must come from
  // InitBodyShape and not from memory that happened to be clear.
  std::memset(&shape, 0x5a, sizeof(shape));
  InitBodyShape(&shape);
  EXPECT_EQ(shape.vCentre[3], 1.0f);
  EXPECT_EQ(shape.fHalfLength, 0.0f);
  EXPECT_EQ(shape.byValid, 0);
}

TEST_F(ActDataTest, AnOverlayMotionStartsOnTheActorAndItsWeapons) {
  CActData* p = m_pActor.get();
  auto pOwn = std::make_unique<CUnitMotionData>();
  auto pCarrier = std::make_unique<CUnitMotionData>();
  // These addresses are made up. They serve only as distinct values to compare, and setting an
  // overlay motion must not read through them.
  const auto* pBody = reinterpret_cast<const zeb2::CMotionData*>(uintptr_t{0x1000});
  const auto* pOwnBody = reinterpret_cast<const zeb2::CMotionData*>(uintptr_t{0x2000});
  const auto* pWeapon0 = reinterpret_cast<const zeb2::CMotionData*>(uintptr_t{0x3000});
  const auto* pWeapon1 = reinterpret_cast<const zeb2::CMotionData*>(uintptr_t{0x4000});
  // Row 40 has a different motion in each place, so the pointer that arrives tells which data set
  // and which weapon table it was taken from.
  pCarrier->m_apRowMotion[40] = pBody;
  pOwn->m_apRowMotion[40] = pOwnBody;
  pOwn->m_apRowModelMotion[0][40] = pWeapon0;
  pOwn->m_apRowModelMotion[1][40] = pWeapon1;
  // A carried actor: the body motion comes from the carrier, the weapons' from its own.
  CActData carrier;
  carrier.SetOps(GetActKindOps(kActKindOfficer));
  carrier.Activate();
  carrier.m_pUnitData = pCarrier.get();
  p->m_pUnitData = pOwn.get();
  p->m_pParent = &carrier;
  // The parent link and the carried flag are set together to make this a carried actor, whose body
  // motion is looked up in the carrier's data.
  p->m_dwActFlags |= kActFlagCarried;
  CActWeapon weapon;
  weapon.Activate();
  // Only the second weapon is present. Had the first weapon's table been used for it, pWeapon0
  // would show up below.
  p->m_pWeapon2 = &weapon;
  SetOverlayMotion(p, 40, 0.75f);
  EXPECT_EQ(p->m_pLayerMotion, pBody);
  EXPECT_EQ(p->m_fLayerWeight, 0.75f);
  EXPECT_EQ(p->m_nLayerMotion, 40);
  EXPECT_EQ(p->m_bOverlayActive, 1);
  EXPECT_EQ(weapon.m_pLayerMotion, pWeapon1) << "the second weapon takes the second weapon motion";
  EXPECT_EQ(weapon.m_fLayerWeight, 0.75f);
  EXPECT_EQ(weapon.m_bOverlayActive, 1);
  // The weapon and the carrier are locals that end with this test, while the actor belongs to the
  // fixture and outlives them, so both links are cut here.
  p->m_pWeapon2 = nullptr;
  p->m_pParent = nullptr;
}

// --- motion commands ----------------------------------------------------------------------

TEST(ModelCommandTest, WritersAppendOneCommandWithTheirOperands) {
  // The writer appends to this buffer: first the record, which holds the list of opcodes, then
  // each command's operands one after another. The test reads the bytes back in that order.
  std::vector<uint8_t> buffer(4096);
  zeb2::S_COMMAND_HALF half;
  half.pData = buffer.data();
  half.dwCapacity = static_cast<uint32_t>(buffer.size());
  zeb2::CModelCommandWriter writer;
  writer.SetHalf(&half);
  // A command needs a record to belong to, so writing before BeginRecord returns false.
  EXPECT_FALSE(WriteModelCommand10(&writer, 3, nullptr, 0.5f, 1.0f)) << "no open record";
  ASSERT_TRUE(writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  const auto* pMotion = reinterpret_cast<const zeb2::CMotionData*>(uintptr_t{0x1234500});
  // Weight and time differ on purpose. The functions take weight before time but store time before
  // weight, and equal values would hide a mix-up.
  const float fWeight = 0.375f, fTime = 0.5f;
  ASSERT_TRUE(WriteModelCommand10(&writer, 3, pMotion, fWeight, fTime));
  ASSERT_TRUE(WriteModelCommand0F(&writer, 5, pMotion, fWeight, fTime));

  zeb2::S_MODEL_COMMAND_RECORD record;
  std::memcpy(&record, buffer.data(), sizeof(record));
  // The 10 and 0F in the function names are hexadecimal: opcodes 16 and 15, listed in the order of
  // the calls. The next entry is still 0.
  EXPECT_EQ(record.abyOpcodes[0], 16);
  EXPECT_EQ(record.abyOpcodes[1], 15);
  EXPECT_EQ(record.abyOpcodes[2], 0);
  // Command 16: motion, time, weight, slot.
  const uint8_t* p = buffer.data() + sizeof(record);
  const zeb2::CMotionData* pRead = nullptr;
  float f[2];
  uint16_t wSlot = 0;
  // Offsets for command 16: the motion pointer at 0, time at 8, weight at 12 and the slot at 16.
  // The operands are packed, so they are copied out with memcpy and not read through a cast
  // pointer that might be misaligned.
  std::memcpy(&pRead, p, 8);
  std::memcpy(f, p + 8, 8);
  std::memcpy(&wSlot, p + 16, 2);
  EXPECT_EQ(pRead, pMotion);
  EXPECT_EQ(f[0], fTime);
  EXPECT_EQ(f[1], fWeight);
  EXPECT_EQ(wSlot, 3);
  // Command 15: motion, the blend-mode table, time, weight, slot.
  p += zeb2::kModelCmdOperandBytes[16];
  const uint8_t* pTable = nullptr;
  // Command 15 has a second pointer at 8, which moves time, weight and slot on by eight bytes to
  // 16, 20 and 24.
  std::memcpy(&pTable, p + 8, 8);
  std::memcpy(f, p + 16, 8);
  std::memcpy(&wSlot, p + 24, 2);
  // The command carries the address of the shared table, not a copy of its entries.
  EXPECT_EQ(pTable, kMotionBlendModes.data());
  EXPECT_EQ(f[0], fTime);
  EXPECT_EQ(f[1], fWeight);
  EXPECT_EQ(wSlot, 5);
  EXPECT_EQ(kMotionBlendModes[0], 3);
  EXPECT_EQ(kMotionBlendModes[1], 2);
  EXPECT_EQ(kMotionBlendModes[127], 3);
}

// --- SoukaArea path -----------------------------------------------------------------------

// A 16 x 16 cell stage whose SoukaArea map has the given cells set.
class SoukaPathTest : public ::testing::Test {
 protected:
  // Gives the path test an empty no-enter map and a ground through the two globals. The image
  // bytes are members, so they last until TearDown has cleared those globals.
  void SetUp() override {
    CCellMapWriter grid(16, 16);
    m_Clear = grid.Write(ECellMapLayout::kGrid);
    m_Maps.SetImage(CCellMaps::kNoEnter, m_Clear.data(), m_Clear.size());
    g_pCellMaps = &m_Maps;
    g_pLandscape = &m_Ground;
  }
  void TearDown() override {
    g_pCellMaps = nullptr;
    g_pLandscape = nullptr;
  }
  // Replaces the whole area map, so cells from an earlier call do not remain, and sets the read
  // counter to 0. Each read count checked below therefore covers only the paths tested since the
  // last SetArea.
  void SetArea(std::initializer_list<std::pair<uint32_t, uint32_t>> cells) {
    CCellMapWriter area(16, 16);
    for (auto [c, r] : cells) area.Set(c, r, 1);
    m_Area = area.Write(ECellMapLayout::kGrid);
    m_Maps.SetImage(CCellMaps::kArea, m_Area.data(), m_Area.size());
    m_Maps.m_qwCellReads = 0;
  }

  CCellMaps m_Maps;
  Terrain::Landscape m_Ground;
  std::vector<uint8_t> m_Clear, m_Area;
};

// Cells are 250 units wide and the path starts at x = 125, in the middle of cell 0. The probes of
// the 600-unit path fall at x = 375 in cell 1, then at 625 and 725, both in cell 2.
TEST_F(SoukaPathTest, ProbesEvery250UnitsAndTheEnd) {
  const S_VECTOR4 from{125, 0, 125, 1};
  SetArea({});
  EXPECT_TRUE(IsPathClearOfSoukaArea(from, S_VECTOR4{725, 0, 125, 1}));
  EXPECT_EQ(m_Maps.m_qwCellReads, 3u) << "a 600-unit path: 250, 500 and the end";
  SetArea({});
  EXPECT_TRUE(IsPathClearOfSoukaArea(from, S_VECTOR4{325, 0, 125, 1}));
  EXPECT_EQ(m_Maps.m_qwCellReads, 1u) << "a 200-unit path: the end only";

  SetArea({{1, 0}});  // the 250 probe at x = 375
  EXPECT_FALSE(IsPathClearOfSoukaArea(from, S_VECTOR4{725, 0, 125, 1}));
  EXPECT_EQ(m_Maps.m_qwCellReads, 1u) << "the first blocked probe ends the test";
  SetArea({{2, 0}});  // the 500 probe and the end
  EXPECT_FALSE(IsPathClearOfSoukaArea(from, S_VECTOR4{725, 0, 125, 1}));
  SetArea({{0, 0}});  // only the start: never probed
  EXPECT_TRUE(IsPathClearOfSoukaArea(from, S_VECTOR4{725, 0, 125, 1}));
  SetArea({{0, 0}});
  EXPECT_FALSE(IsPathClearOfSoukaArea(S_VECTOR4{725, 0, 125, 1}, from)) << "the end point counts";
  // Cell 0 is still set, so a probe of the end point would refuse this path. A path without length
  // is passed before any probe is made.
  EXPECT_TRUE(IsPathClearOfSoukaArea(from, from)) << "no length";
  // The height counts towards the length: 300 up and 400 across is 500.
  SetArea({});
  // The three reads are those at 250, at 500 and at the end, although the last two coincide. The
  // horizontal 400 alone would have given only two.
  EXPECT_TRUE(IsPathClearOfSoukaArea(from, S_VECTOR4{525, 300, 125, 1}));
  EXPECT_EQ(m_Maps.m_qwCellReads, 3u);

  // An infinite length has no last 250-unit step, so the test must give up and refuse the path
  // instead of probing on.
  EXPECT_FALSE(IsPathClearOfSoukaArea(from, S_VECTOR4{INFINITY, 0, 125, 1})) << "ends, refused";

  g_pLandscape = nullptr;
  // Every cell along the path is set, so a clear result can only be due to the missing ground, and
  // the 0 reads show that the map was not consulted.
  SetArea({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_TRUE(IsPathClearOfSoukaArea(from, S_VECTOR4{725, 0, 125, 1})) << "no ground: clear";
  EXPECT_EQ(m_Maps.m_qwCellReads, 0u);
}

// --- boat sinking -------------------------------------------------------------------------

class BoatSinkTest : public stage_test::StageServicesTest {
 protected:
  // Sets up a stage with water and two registered boats. The capacity is given before
  // AllocateBoats, which has no other argument to size its storage by. Boat 0 is launched at
  // height 50, the height from which the sinking is measured, and the sink list starts out empty.
  // The ground is left to each test, because the end of a sinking depends on it.
  void SetUp() override {
    StageServicesTest::SetUp();
    ASSERT_NE(CStageScene::Create(), nullptr);
    CStageScene::Get()->m_byWater = 1;
    CStageBoatManager* pBoats = CStageBoatManager::Create();
    ASSERT_NE(pBoats, nullptr);
    pBoats->m_nBoatCapacity = 2;
    ASSERT_TRUE(pBoats->AllocateBoats());
    for (S_COLL_PIECE& o : m_aObjects) {
      o = S_COLL_PIECE{};
      o.vPosition = S_VECTOR4{0, 0, 0, 1};
      pBoats->RegisterBoat(&o);
    }
    uint32_t i = 0;
    ASSERT_TRUE(pBoats->LaunchBoat(S_VECTOR4{100, 50, 100, 1}, S_VECTOR4{}, &i));
    ASSERT_EQ(i, 0u);
    InitBoatSinkList(m_aList);
  }
  // Some tests point the global at m_Ground, a member of this fixture, so it is cleared before the
  // fixture goes away.
  void TearDown() override {
    g_pLandscape = nullptr;
    CStageBoatManager::Destroy();
    CStageScene::Destroy();
    StageServicesTest::TearDown();
  }

  S_COLL_PIECE m_aObjects[2];
  S_BOAT_SINK m_aList[kBoatSinkCount];
  Terrain::Landscape m_Ground;
};

TEST_F(BoatSinkTest, ABoatGoesDownFor300FramesAndIsThenTakenOut) {
  g_pLandscape = &m_Ground;
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  // The boat goes into the first free record; the second stays inactive.
  StartBoatSink(m_aList, 0);
  EXPECT_EQ(m_aList[0].bActive, 1);
  EXPECT_EQ(m_aList[0].bBoat, 0);
  EXPECT_EQ(m_aList[1].bActive, 0);
  // Stops one step short of the limit: after 299 frames of 1.0 the record is still active and the
  // boat is at 50 - 299 = -249. The single step that follows reaches 300 and ends it.
  for (int n = 0; n < 299; ++n) StepBoatSink(&m_aList[0], 1.0f);
  EXPECT_EQ(m_aList[0].bActive, 1);
  S_VECTOR4 v{};
  ASSERT_TRUE(pBoats->GetBoatFrame(0, &v, nullptr));
  EXPECT_NEAR(v.y, 50.0f - 299.0f, 1e-3f) << "one unit down a frame";
  StepBoatSink(&m_aList[0], 1.0f);
  EXPECT_EQ(m_aList[0].bActive, 0);
  // The record returns to its empty state, with no boat and time 0, so it can be used for another
  // boat.
  EXPECT_EQ(m_aList[0].bBoat, kBoatSinkNone);
  EXPECT_EQ(m_aList[0].fTime, 0.0f);
  EXPECT_EQ(pBoats->GetBoat(0)->m_nMode, CBoat::kModeFree) << "released at 300 frames";
  StepBoatSink(&m_aList[0], 1.0f);  // an inactive record stays as it is
  EXPECT_EQ(m_aList[0].fTime, 0.0f);
}

// No ground is set here. The record still runs out after 300 frames, but the boat is not released
// and stays launched.
TEST_F(BoatSinkTest, WithoutGroundTheSinkingIsOnlyForgotten) {
  StartBoatSink(m_aList, 0);
  for (int n = 0; n < 300; ++n) StepBoatSink(&m_aList[0], 1.0f);
  EXPECT_EQ(m_aList[0].bActive, 0);
  EXPECT_EQ(CStageBoatManager::Get()->GetBoat(0)->m_nMode, CBoat::kModeLaunched);
}

TEST_F(BoatSinkTest, AFullListStopsTheBoatAtOnce) {
  g_pLandscape = &m_Ground;
  // Boat 7 lies beyond the capacity of 2, so these entries fill the list without touching a real
  // boat. It also shows that neither the boat's existence nor a repeated number is checked when a
  // record is taken.
  for (uint32_t i = 0; i < kBoatSinkCount; ++i) StartBoatSink(m_aList, 7);
  EXPECT_EQ(CStageBoatManager::Get()->GetBoat(0)->m_nMode, CBoat::kModeLaunched);
  // With no record left to count the frames, boat 0 is released immediately. The loop below checks
  // that it did not push out an entry already in the list.
  StartBoatSink(m_aList, 0);
  EXPECT_EQ(CStageBoatManager::Get()->GetBoat(0)->m_nMode, CBoat::kModeFree);
  for (const S_BOAT_SINK& r : m_aList) EXPECT_EQ(r.bBoat, 7);
  StartBoatSink(m_aList, 9);  // a boat that does not exist: refused quietly
}

// --- model objects ------------------------------------------------------------------------

TEST(ModelObjectDirtyTest, MarksWithAndWithoutALock) {
  CModelObj obj;
  // Another bit is set beforehand to show that marking adds bit 0 and keeps the rest: 0x10 becomes
  // 0x11.
  obj.m_dwUpdateFlags = 0x10;
  MarkModelObjectDirty(&obj);
  EXPECT_EQ(obj.m_dwUpdateFlags, 0x11u);
  plat::CRITICAL_SECTION lock;
  plat::InitializeCriticalSection(&lock);
  obj.m_pLock = &lock;
  obj.m_dwUpdateFlags = 0;
  MarkModelObjectDirty(&obj);
  EXPECT_EQ(obj.m_dwUpdateFlags, 1u);
  EXPECT_TRUE(plat::TryEnterCriticalSection(&lock)) << "the lock is left free";
  plat::LeaveCriticalSection(&lock);
  plat::DeleteCriticalSection(&lock);
  // A null object is accepted and ignored; the test only needs the call to return.
  MarkModelObjectDirty(nullptr);
}

}  // namespace

namespace {

// Additions are held between 0 and the base of 30: 10 + 25 is cut to 30, 30 - 45 is raised to 0,
// and 0 + 7 stays 7.
TEST(HorseValueTest, CurrentValueStaysWithinTheBase) {
  CActHorse horse;
  horse.m_nBaseValue = 30;
  horse.m_nCurrentValue = 10;
  horse.AddCurrentValue(25);
  EXPECT_EQ(horse.m_nCurrentValue, 30);
  horse.AddCurrentValue(-45);
  EXPECT_EQ(horse.m_nCurrentValue, 0);
  horse.AddCurrentValue(7);
  EXPECT_EQ(horse.m_nCurrentValue, 7);
  horse.ResetCurrentValue();
  EXPECT_EQ(horse.m_nCurrentValue, 30);
  // Resetting does not apply the lower bound of 0 that adding does, so the current value can
  // become negative this way.
  horse.m_nBaseValue = -4;
  horse.ResetCurrentValue();
  EXPECT_EQ(horse.m_nCurrentValue, -4) << "a negative base is copied unchanged";
}

TEST(ModelObjectViewTest, VisibleWhileAViewFadesItInAndNotHidden) {
  CModelObj obj;
  EXPECT_FALSE(obj.IsVisible()) << "no fade";
  // One non-zero fade is enough, and it need not be the first entry. The hidden flag outweighs it,
  // and clearing the flag lets the object count as visible again.
  obj.m_afFade[1] = 2.0f;
  EXPECT_TRUE(obj.IsVisible());
  obj.m_wFlags = kEntryHidden;
  EXPECT_FALSE(obj.IsVisible());
  obj.m_wFlags = 0;
  obj.m_cLod = 2;
  EXPECT_EQ(obj.GetMinViewLevel(), 2);
  // A negative level of detail counts as 0, so callers do not get a level below the first.
  obj.m_cLod = -1;
  EXPECT_EQ(obj.GetMinViewLevel(), 0);
}
}  // namespace
