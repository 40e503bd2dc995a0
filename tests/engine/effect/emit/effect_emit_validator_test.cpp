// Load checks of spawn links and emitters: a writer-made image passes, and each damaged
// field is refused.
#include "engine/effect/emit/effect_emit_validator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "tests/engine/effect/element/element_fixture.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2 {
namespace {

// Where the parts of the written image lie.
struct SEmitImage {
  // The other fields are offsets into these bytes, not pointers, because appending a record can
  // move the vector's storage.
  std::vector<uint8_t> bytes;
  // A field named for a stream holds the offset of the opcodes, 12 bytes past the head of its
  // expression block. A link to the block itself therefore needs nScaleStream - 12.
  size_t nUnit, nLink, nEmitter, nVelocity, nOffsetShape, nScaleStream, nTrack, nShape, nImage;
};

// Appends an expression block that yields one constant, and returns the offset of its stream,
// which is the form PointExpression takes.
size_t ScalarBlock(std::vector<uint8_t>* pBytes, float f) {
  tools::CEffectExpressionWriter e(pBytes);
  const size_t nStream = e.ExpressionBlockHead();
  e.Immediate(f);
  return nStream;
}

// Targets are written before the words that name them: the unit before the link, the link and the
// track before the emitter. Shapes and expressions of the link are appended afterwards and patched
// in, so a new part needs both its bytes and a PointLink or PointExpression call. Finish comes
// last, once all records are in place.
SEmitImage WriteImage() {
  SEmitImage img;
  tools::CEffectEmitWriter w(&img.bytes);
  img.nImage = w.ImageAt();
  tools::SEffectUnitSpec unit;
  unit.dwParticleSize = 128;
  img.nUnit = tools::WriteEffectUnit(&img.bytes, unit).nUnitAt;
  img.nLink = w.SpawnLink({.dwFlags = 1}, img.nUnit);
  tools::CEffectElementWriter elements(&img.bytes);
  img.nVelocity = elements.Shape(1, std::vector<float>{1, 1, 1});
  w.PointLink(img.nLink + tools::kEffectSpawnLinkWriterVelocityShapeAt, img.nVelocity);
  w.PointLink(img.nLink + tools::kEffectSpawnLinkWriterAxisShapeAt, elements.Shape(10, std::vector<float>{}));
  img.nOffsetShape = elements.Shape(9, std::vector<float>{2});
  w.PointLink(img.nLink + tools::kEffectSpawnLinkWriterOffsetShapeAt, img.nOffsetShape);
  w.PointExpression(img.nLink + tools::kEffectSpawnLinkWriterCountAt, ScalarBlock(&img.bytes, 2));
  w.PointExpression(img.nLink + tools::kEffectSpawnLinkWriterAngleAt, ScalarBlock(&img.bytes, 0.5f));
  img.nScaleStream = ScalarBlock(&img.bytes, 3);
  w.PointExpression(img.nLink + tools::kEffectSpawnLinkWriterOffsetScaleAt, img.nScaleStream);
  // Gives the nine expression words 64, 68 and so on up to 96 a constant 1 each. The step of 4 is
  // the size of one link word.
  for (size_t nAt = 64; nAt <= 96; nAt += 4) w.PointExpression(img.nLink + nAt, ScalarBlock(&img.bytes, 1));
  {
    // The transform needs a stream that leaves a matrix, so it gets an identity opcode where the
    // others get a scalar immediate. A scalar stream in this word is one of the refused cases
    // below.
    tools::CEffectExpressionWriter e(&img.bytes);
    const size_t nStream = e.ExpressionBlockHead();
    e.Op(kEffectMatrixIdentity);
    w.PointExpression(img.nLink + tools::kEffectSpawnLinkWriterTransformAt, nStream);
  }
  img.nShape = elements.Shape(5, std::vector<float>{2, 3});
  // The track drives the emitter's rate. Its target is a byte offset inside the emitter record,
  // kept in the track's word at 8, which two of the damaged cases overwrite.
  img.nTrack = elements.CurveTrack(0, static_cast<int32_t>(kEffectEmitterRateAt), 12, {2, {0, 1, 0, 1}});
  const std::vector<size_t> links = {img.nLink}, tracks = {img.nTrack};
  img.nEmitter = w.Emitter({.dwFlags = kEffectEmitterEnabled, .fRate = 4}, img.nShape, links, tracks);
  w.Finish();
  return img;
}

// The checks over the image as written, after one damage.
struct SChecked {
  // Both validators run on the same image, but a test reads just the result its damage concerns.
  bool bLink, bEmitter;
};
// Writes a fresh image per call, so one damage can't leak into the next case. With no damage
// given, it checks the image as written.
SChecked Check(const std::function<void(SEmitImage&, tools::ByteWriter&)>& damage = {}) {
  SEmitImage img = WriteImage();
  tools::ByteWriter bytes(&img.bytes);
  // The damage goes in before the image object is made from the bytes, so the validators see the
  // changed words.
  if (damage) damage(img, bytes);
  test::CElementImage image(img.bytes);
  // The lists name the records a link may point to. With one unit and one spawn link in them, a
  // word that leads to some other record is refused even if that record is sound in itself.
  const uint8_t* const units[] = {image.At(img.nUnit)};
  const uint8_t* const links[] = {image.At(img.nLink)};
  return {ValidateEffectSpawnLink(image.At(img.nLink), image.Data(), units),
          ValidateEffectEmitter(image.At(img.nEmitter), image.Data(), links)};
}

TEST(EffectEmitValidator, AWrittenImagePasses) {
  // The undamaged baseline: without it, a refusal in the tests below could come from a badly
  // written image and not from the damage.
  const SChecked c = Check();
  EXPECT_TRUE(c.bLink);
  EXPECT_TRUE(c.bEmitter);
}

TEST(EffectEmitValidator, TheOffsetShapeAt56IsCheckedAsAShapeNotAnExpression) {
  // The expressions of a link are the words 52, 60 and 64 to 96; 56 names a shape.
  EXPECT_FALSE(Check([](SEmitImage& img, tools::ByteWriter& b) {
                 // A link is a signed distance from its own word, hence the subtraction of nLink +
                 // 56. The 12 steps back from the stream to the head of its block.
                 b.PutI32At(img.nLink + 56, static_cast<int32_t>(img.nScaleStream - 12 - (img.nLink + 56)));
               }).bLink)
      << "an expression block where the offset shape belongs";
  // A shape's second word is its kind, so this keeps the link intact and spoils what it leads to.
  EXPECT_FALSE(Check([](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nOffsetShape + 4, 11); }).bLink)
      << "a shape of a kind the engine lacks";
  // A distance of 0 means no shape, and this one is optional, unlike the unit and the image below.
  EXPECT_TRUE(Check([](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nLink + 56, 0); }).bLink)
      << "no offset shape";
}

// Each case changes one word of a passing image, so a refusal can be pinned on that word. The
// table mixes bad links, bad sizes in the records linked to, and a run-time field that has to be
// zero on load.
TEST(EffectEmitValidator, DamagedSpawnLinksAreRefused) {
  const struct {
    const char* pName;
    std::function<void(SEmitImage&, tools::ByteWriter&)> damage;
  } cases[] = {
      {"no image", [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nLink + 100, 0); }},
      {"an image size below its head", [](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nImage, 68); }},
      {"an image size past the data", [](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nImage, 1u << 30); }},
      {"no unit", [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nLink + 32, 0); }},
      {"a unit link to another record",
       [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nLink + 32, static_cast<int32_t>(img.nShape - (img.nLink + 32))); }},
      {"a unit link far outside", [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nLink + 32, 0x7FFFFFF0); }},
      {"a velocity shape of a bad size", [](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nVelocity, 8); }},
      {"a count stream with a bad opcode", [](SEmitImage& img, tools::ByteWriter& b) {
         // Worked out: the head is put at nShape + 4, so the stream 12 bytes on starts at nShape +
         // 16, where the reader meets floats instead of opcodes.
         b.PutI32At(img.nLink + 36, static_cast<int32_t>(img.nShape - 12 + 16 - (img.nLink + 36)));  // into a shape's floats
       }},
      {"a scalar stream as the transform", [](SEmitImage& img, tools::ByteWriter& b) {
         // The stream itself is valid and passes as the offset scale; it fails here because it
         // leaves a scalar where a matrix is wanted.
         b.PutI32At(img.nLink + 40, static_cast<int32_t>(img.nScaleStream - 12 - (img.nLink + 40)));
       }},
      {"a run-time context left in", [](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nLink + 132, 1); }},
  };
  for (const auto& c : cases) EXPECT_FALSE(Check(c.damage).bLink) << c.pName;
}

// The same scheme for the emitter record, with bEmitter as the result. The spawn link stays as
// written in these cases.
TEST(EffectEmitValidator, DamagedEmittersAreRefused) {
  const struct {
    const char* pName;
    std::function<void(SEmitImage&, tools::ByteWriter&)> damage;
  } cases[] = {
      {"no shape", [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nEmitter + 112, 0); }},
      {"a pristine copy of another size",
       [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nEmitter + 116, static_cast<int32_t>(img.nVelocity - (img.nEmitter + 116))); }},
      {"a spawn-link entry naming the unit",
       [](SEmitImage& img, tools::ByteWriter& b) {
         // Two distances are followed: the word at 120 leads to the table of spawn links, and each
         // entry there is again measured from its own place.
         int32_t nLink;
         std::memcpy(&nLink, &img.bytes[img.nEmitter + 120], 4);
         const size_t nTable = img.nEmitter + 120 + static_cast<size_t>(nLink);
         // Both offsets are made signed before the subtraction, as the target may lie before the
         // table and the distance is then negative.
         b.PutI32At(nTable, static_cast<int32_t>(img.nUnit) - static_cast<int32_t>(nTable));
       }},
      {"a spawn-link count past the data", [](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nEmitter + 104, 1u << 28); }},
      {"a track count past the data", [](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nEmitter + 108, 5000); }},
      {"a track that writes the shape link", [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nTrack + 8, 112); }},
      {"a track past the record", [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nTrack + 8, 400); }},
      {"a link frame kind 7", [](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nEmitter + 144 + 4, 7); }},
      {"a link frame object left in", [](SEmitImage& img, tools::ByteWriter& b) { b.PutU32At(img.nEmitter + 144 + 216, 4); }},
      {"an image outside the data", [](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nEmitter + 132, -0x10000); }},
  };
  for (const auto& c : cases) EXPECT_FALSE(Check(c.damage).bEmitter) << c.pName;
  // The same copy as the shape, and an emitter without an image, pass.
  EXPECT_TRUE(Check([](SEmitImage& img, tools::ByteWriter& b) {
                // The pristine copy has to match the shape in size; the shape itself trivially
                // does, while the velocity shape above does not.
                b.PutI32At(img.nEmitter + 116, static_cast<int32_t>(img.nShape - (img.nEmitter + 116)));
              }).bEmitter);
  // An emitter may lack an image, whereas a spawn link with a zero image word is refused.
  EXPECT_TRUE(Check([](SEmitImage& img, tools::ByteWriter& b) { b.PutI32At(img.nEmitter + 132, 0); }).bEmitter);
}

// Whether the image's records keep their run-time writes apart from what they rely on.
bool Apart(const std::function<void(SEmitImage&, tools::ByteWriter&)>& damage = {}) {
  // Starts like Check, but the damage here has to leave each record valid on its own, so that the
  // result speaks of overlap between records alone.
  SEmitImage img = WriteImage();
  tools::ByteWriter bytes(&img.bytes);
  if (damage) damage(img, bytes);
  test::CElementImage image(img.bytes);
  const uint8_t* const units[] = {image.At(img.nUnit)};
  const uint8_t* const links[] = {image.At(img.nLink)};
  if (!ValidateEffectUnit(units[0], image.Data()) || !ValidateEffectSpawnLink(links[0], image.Data(), units) ||
      !ValidateEffectEmitter(image.At(img.nEmitter), image.Data(), links)) {
    // Without this failure, a damage refused by a record check would return false and look like a
    // detected overlap.
    ADD_FAILURE() << "the damage is meant to pass the record checks";
    return false;
  }
  // One set of ranges collects all three records, because the clash to be found is between what
  // one record writes and what another relies on.
  S_EFFECT_RUN_RANGES ranges;
  EffectUnitRunRanges(units[0], image.Data(), &ranges);
  EffectSpawnLinkRunRanges(links[0], image.Data(), &ranges);
  EffectEmitterRunRanges(image.At(img.nEmitter), image.Data(), &ranges);
  return EffectRunRangesApart(ranges);
}

TEST(EffectEmitValidator, RecordsKeepTheirRunTimeWritesApartFromWhatTheOthersRelyOn) {
  EXPECT_TRUE(Apart());
  // A count stream inside the emitter's working values (zeros read as an immediate 0).
  EXPECT_FALSE(Apart([](SEmitImage& img, tools::ByteWriter& b) {
    // With the block's head at the start of the emitter record, its stream begins 12 bytes in,
    // among values that change while the emitter runs.
    b.PutI32At(img.nLink + 36, static_cast<int32_t>(img.nEmitter) - static_cast<int32_t>(img.nLink + 36));
  }));
  // The emitter's shape shared as the link's velocity shape: commands move both.
  EXPECT_FALSE(Apart([](SEmitImage& img, tools::ByteWriter& b) {
    // A shape is a legal target for either word, so both records pass alone; the sharing shows up
    // just in the combined ranges.
    b.PutI32At(img.nEmitter + 112, static_cast<int32_t>(img.nVelocity) - static_cast<int32_t>(img.nEmitter + 112));
  }));
}

}  // namespace
}  // namespace zeb2
