// Link frames: binding, the velocity matrix over steps, and the kinds that aim, strip
// scale or follow a handed matrix.
#include "engine/effect/link/effect_link_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/objects/effect_container.h"
#include "engine/scene/model_attachment.h"

namespace zeb2 {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace effect_link_frame_test {

// The matrix is row-major with the offset in elements 12 to 14, and the scale sits on the diagonal
// only. Translation(5, 0, 0, 2) therefore has 2 in element 0 and still 5 in element 12: the scale
// does not multiply the position.
S_MATRIX44 Translation(float x, float y, float z, float fScale = 1.0f) {
  return S_MATRIX44{{fScale, 0, 0, 0, 0, fScale, 0, 0, 0, 0, fScale, 0, x, y, z, 1}};
}
const S_MATRIX44 kFrameIdentity = Translation(0, 0, 0);

void ExpectFrameMatrix(const S_MATRIX44& m, const S_MATRIX44& expected, const char* pWhat) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected.m[i], 1e-5f) << pWhat << ", element " << i;
}

// An object with a few nodes.
class CNodes final : public IModelAttachment {
 public:
  explicit CNodes(std::vector<S_MATRIX44> nodes) : m_Nodes(std::move(nodes)) {}
  void GetNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override { *pOut = m_Nodes.at(dwBone); }
  void GetNodeInverseMatrix(uint32_t, S_MATRIX44* pOut) const override { *pOut = kFrameIdentity; }
  void MultiplyNodeMatrix(uint32_t, S_MATRIX44* pOut, const S_MATRIX44* pIn) const override { *pOut = *pIn; }
  void GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override { GetNodeMatrix(dwBone, pOut); }
  // Unlike GetNodeMatrix, which throws through at() for a missing node, this answers null. The
  // pointer leads into m_Nodes, so tests overwrite nodes in place; resizing the vector would leave
  // earlier pointers dangling.
  const S_MATRIX44* GetNodeMatrixPointer(uint32_t dwBone) const override {
    return dwBone < m_Nodes.size() ? &m_Nodes[dwBone] : nullptr;
  }
  std::vector<S_MATRIX44> m_Nodes;
};

class EffectLinkFrameTest : public testing::Test {
 protected:
  // A link of -1 stands for no object. The braces zero the velocity and distance, while both
  // matrices start at the identity, so a test that wants to see a matrix left alone must first put
  // a value of its own there.
  S_EFFECT_LINK_FRAME Frame(uint32_t dwKind, int32_t nA, uint32_t dwNodeA, int32_t nB = -1, uint32_t dwNodeB = 0) {
    S_EFFECT_LINK_FRAME f{};
    f.dwSize = kEffectLinkFrameSize;
    f.dwKind = dwKind;
    f.matCurrent = f.matInverse = kFrameIdentity;
    f.nLinkA = nA;
    f.dwNodeA = dwNodeA;
    f.nLinkB = nB;
    f.dwNodeB = dwNodeB;
    return f;
  }
  void Link(uint32_t i, CNodes* p) { m_Container.SetLinkedObject(i, static_cast<IModelAttachment*>(p)); }

  CEffectContainer m_Container;
  // A's node 1 carries a scale of 2 so that the kinds which drop scale can be told from those that
  // keep it. B's only node lies 5 above A's node 0 in y, which is the distance kind 2 measures.
  CNodes m_A{{Translation(1, 2, 3), Translation(5, 0, 0, 2)}};
  CNodes m_B{{Translation(1, 7, 3)}};
};

TEST_F(EffectLinkFrameTest, TheVelocityFollowsTheObjectAndAStillObjectHasNone) {
  Link(2, &m_A);
  Link(3, &m_B);
  S_EFFECT_LINK_FRAME f = Frame(0, 2, 0);
  // Bind reports whether the objects it found differ from those already held, hence true here and
  // false for the same links straight after.
  EXPECT_TRUE(f.Bind(&m_Container));
  EXPECT_FALSE(f.Bind(&m_Container)) << "nothing changed";
  ExpectFrameMatrix(f.matCurrent, Translation(1, 2, 3), "bound");
  ExpectFrameMatrix(f.matVelocity, S_MATRIX44{}, "a bind starts still");

  m_A.m_Nodes[0] = Translation(2, 2, 3);
  // No bind is needed between the node's change and this update. The velocity is the change in the
  // matrix over the step: (2 - 1) / 0.5 = 2 in element 12.
  f.Update(0.5f);
  EXPECT_NEAR(f.matVelocity.m[12], 2.0f, 1e-5f) << "moved 1 in x in half a second";
  f.Update(0.5f);
  ExpectFrameMatrix(f.matVelocity, S_MATRIX44{}, "still after the second update");
  ExpectFrameMatrix(f.matInverse, Translation(-2, -2, -3), "the inverse follows");

  // A moves and the link changes at once, so the matrix jumps from (2, 2, 3) to (1, 7, 3). Binding
  // must not turn that jump between objects into a velocity.
  m_A.m_Nodes[0] = Translation(4, 2, 3);
  f.nLinkA = 3;
  EXPECT_TRUE(f.Bind(&m_Container));
  ExpectFrameMatrix(f.matVelocity, S_MATRIX44{}, "a rebind zeroes the velocity");
  ExpectFrameMatrix(f.matCurrent, Translation(1, 7, 3), "the other object");
}

TEST_F(EffectLinkFrameTest, KindsMakeTheirMatrices) {
  Link(2, &m_A);
  Link(3, &m_B);
  struct Case {
    const char* pName;
    uint32_t dwKind;
    int32_t nA;
    uint32_t dwNodeA;
    int32_t nB;
    S_MATRIX44 expected;
  };
  // Slot 2 holds A and slot 3 holds B, so the two kind 1 rows use them in opposite roles. In the
  // second row the position (5, 0, 0) comes from A's node 1, but its scale of 2 is gone because
  // the upper part comes from B's node 0.
  const Case cases[] = {
      {"kind 0 without an object", 0, -1, 0, -1, kFrameIdentity},
      {"kind 0, a node the object lacks", 0, 2, 9, -1, kFrameIdentity},
      {"kind 1: B's rotation at A's position", 1, 3, 0, 2, Translation(1, 7, 3)},
      {"kind 1, A node 1 (scale 2) with B", 1, 2, 1, 3, Translation(5, 0, 0)},
      {"kind 4 removes the scale, keeps the position", 4, 2, 1, -1, Translation(5, 0, 0)},
      {"kind 5 without B: the identity at A's position", 5, 2, 1, -1, Translation(5, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    S_EFFECT_LINK_FRAME f = Frame(c.dwKind, c.nA, c.dwNodeA, c.nB);
    f.SetObjects(nullptr, &m_Container);  // differs from anything a bind finds
    f.Bind(&m_Container);
    ExpectFrameMatrix(f.matCurrent, c.expected, "current");
  }
}

TEST_F(EffectLinkFrameTest, KindTwoAimsItsYAxisAtBAndKeepsTheMatrixWhenAlreadyAimed) {
  Link(2, &m_A);
  Link(3, &m_B);
  // B straight along A's +y: nothing to turn, the distance is set.
  S_EFFECT_LINK_FRAME f = Frame(2, 2, 0, 3);
  // This value matches neither object, so finding it again after the bind proves that nothing was
  // written, not even A's position.
  f.matCurrent = Translation(9, 9, 9);
  f.Bind(&m_Container);
  ExpectFrameMatrix(f.matCurrent, Translation(9, 9, 9), "left as it was");
  EXPECT_NEAR(f.fDistance, 5.0f, 1e-5f);

  // B along +x: y turns onto x.
  m_B.m_Nodes[0] = Translation(4, 2, 3);
  // From A at (1, 2, 3) to B at (4, 2, 3) is (3, 0, 0): a distance of 3 and a direction of (1, 0,
  // 0), which becomes row 1. This time the matrix is rebuilt, and A's position replaces the 9s.
  f.Update(0.0f);
  EXPECT_NEAR(f.fDistance, 3.0f, 1e-5f);
  EXPECT_NEAR(f.matCurrent.m[4], 1.0f, 1e-5f) << "row 1 along +x";
  EXPECT_NEAR(f.matCurrent.m[5], 0.0f, 1e-5f);
  EXPECT_NEAR(f.matCurrent.m[12], 1.0f, 1e-5f) << "A's position";

  // A y row of zero length keeps the matrix rather than divide by it.
  m_A.m_Nodes[0].m[5] = 0.0f;
  // Element 5 was the only non-zero part of A's y row, so that row now has no direction. The copy
  // is taken before the update to compare against.
  const S_MATRIX44 before = f.matCurrent;
  f.Update(0.0f);
  ExpectFrameMatrix(f.matCurrent, before, "kept");
}

TEST_F(EffectLinkFrameTest, KindSixFollowsAHandedMatrixAndKeepsItsOwnWithoutOne) {
  S_EFFECT_LINK_FRAME f = Frame(6, -1, 0);
  f.matCurrent = Translation(3, 0, 0);
  f.Update(0.1f);
  ExpectFrameMatrix(f.matCurrent, Translation(3, 0, 0), "no matrix handed");
  const S_MATRIX44 m = Translation(0, 1, 0);
  // The matrix jumps here from (3, 0, 0) to (0, 1, 0), yet the velocity stays zero, because no
  // earlier handed matrix exists to measure from.
  f.SetMatrix(&m, 0.1f);
  ExpectFrameMatrix(f.matCurrent, m, "copied");
  // The frame keeps the address of the handed matrix as its object A, besides copying the contents
  // into matCurrent.
  EXPECT_EQ(f.GetObjectA(), &m);
  ExpectFrameMatrix(f.matVelocity, S_MATRIX44{}, "the first hand-over starts still");
  const S_MATRIX44 m2 = Translation(0, 2, 0);
  // Now there is an earlier hand-over: y goes from 1 to 2 in half a second, giving 2 in element
  // 13.
  f.SetMatrix(&m2, 0.5f);
  EXPECT_NEAR(f.matVelocity.m[13], 2.0f, 1e-5f);
}

}  // namespace effect_link_frame_test
}  // namespace
}  // namespace zeb2
