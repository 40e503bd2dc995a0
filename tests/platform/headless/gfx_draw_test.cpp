// Geometry and programs on the device: declarations, streams with frequencies, index
// buffers, draws checked against what is bound, programs from bytecode and constants.
#include <cstring>
#include <vector>

#include "tests/platform/headless/test_gfx_device.h"
#include "tests/support/shader_assembler.h"

namespace plat_test {
namespace {

using namespace plat;

// Fixture for the draw tests. SetUp makes the device the tests reach through m_pDevice; the
// helpers create declarations and buffers on it and hand them to Keep, so a test can use the plain
// pointers without releasing them. Tests then drive the device and compare its return codes with
// the records read back through Log().
class GfxDrawTest : public GfxTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since CreateDevice and the device pointer come from that
    // class.
    GfxTest::SetUp();
    CreateDevice();
  }
  void TearDown() override {
    // The kept references are given up before the base tear-down runs, so none of them is still
    // outstanding at that point.
    for (IGfxUnknown* object : m_objects) object->Release();
    m_objects.clear();
    GfxTest::TearDown();
  }

  // Takes over the reference that creation returned; TearDown releases it once, so a test must not
  // release a kept object itself. The template hands back the caller's own interface type while
  // the list stores the common base.
  template <class T>
  T* Keep(T* object) {
    m_objects.push_back(object);
    return object;
  }

  // Callers list only real elements; the end marker is added here to a copy. A failed creation is
  // reported with EXPECT because the ASSERT macros of GoogleTest work only in functions that
  // return void.
  IGfxVertexDeclaration* Declaration(const std::vector<D3DVERTEXELEMENT9>& elements) {
    std::vector<D3DVERTEXELEMENT9> withEnd = elements;
    withEnd.push_back(D3DDECL_END());
    IGfxVertexDeclaration* decl = nullptr;
    EXPECT_EQ(m_pDevice->CreateVertexDeclaration(withEnd.data(), &decl), D3D_OK);
    return Keep(decl);
  }

  IGfxVertexBuffer* VertexBuffer(uint32_t bytes, uint32_t usage = D3DUSAGE_WRITEONLY,
                                 D3DPOOL pool = D3DPOOL_MANAGED) {
    IGfxVertexBuffer* buffer = nullptr;
    EXPECT_EQ(m_pDevice->CreateVertexBuffer(bytes, usage, 0, pool, &buffer, nullptr), D3D_OK);
    return Keep(buffer);
  }

  // Builds a filled buffer of 16-bit indices, two bytes apiece: nine indices make 18 bytes. Size 0
  // in Lock asks for the whole buffer, and the copy is finished and unlocked before a draw can use
  // it.
  IGfxIndexBuffer* IndexBuffer(const std::vector<uint16_t>& indices) {
    IGfxIndexBuffer* buffer = nullptr;
    const auto bytes = static_cast<uint32_t>(indices.size() * 2);
    EXPECT_EQ(m_pDevice->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices.data(), bytes);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    return Keep(buffer);
  }

  std::vector<IGfxUnknown*> m_objects;
};

// Three floats fill bytes 0 to 11 of stream 0, so a vertex of this element alone has a stride of
// 12.
const D3DVERTEXELEMENT9 kPosition = {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0};
// Four bytes placed right after the position, at 12 to 15. Together the two elements need a stride
// of at least 16, which the buffer sizes and stride checks below rely on.
const D3DVERTEXELEMENT9 kColour = {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0};

TEST_F(GfxDrawTest, DeclarationsAreValidatedAndGiveBackTheirElements) {
  IGfxVertexDeclaration* decl = Declaration({kPosition, kColour});
  uint32_t count = 0;
  ASSERT_EQ(decl->GetDeclaration(nullptr, &count), D3D_OK);
  // The count includes the end marker: two elements plus one. The marker is recognised below by
  // its stream number, 0xFF.
  EXPECT_EQ(count, 3u);
  std::vector<D3DVERTEXELEMENT9> back(3);
  ASSERT_EQ(decl->GetDeclaration(back.data(), &count), D3D_OK);
  EXPECT_EQ(back[1].Offset, 12);
  EXPECT_EQ(back[1].Usage, D3DDECLUSAGE_COLOR);
  EXPECT_EQ(back[2].Stream, 0xFF);

  struct SCase {
    const char* what;
    D3DVERTEXELEMENT9 element;
  };
  // Every case follows a valid kPosition, so the second element is what gets the list refused. The
  // last case sits on another stream, which shows that a repeated usage and index clashes across
  // streams too.
  const SCase bad[] = {
      {"offset not a multiple of 4", {0, 14, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}},
      {"stream 16", {16, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}},
      {"type past the last", {0, 16, 18, 0, D3DDECLUSAGE_TEXCOORD, 0}},
      {"usage past the last", {0, 16, D3DDECLTYPE_FLOAT2, 0, 14, 0}},
      {"same usage twice", {1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}},
  };
  for (const SCase& c : bad) {
    const D3DVERTEXELEMENT9 elements[] = {kPosition, c.element, D3DDECL_END()};
    IGfxVertexDeclaration* refused = nullptr;
    EXPECT_EQ(m_pDevice->CreateVertexDeclaration(elements, &refused), D3DERR_INVALIDCALL) << c.what;
    // A refused creation must leave the output pointer null, so no caller can mistake it for an
    // object.
    EXPECT_EQ(refused, nullptr);
  }
  // Types the hardware does not list are refused.
  GfxHostConfig config = GfxDefaultHostConfig();
  // Only the one type bit is cleared, and the device already exists. The refusal below therefore
  // depends on the device consulting the current host configuration when a declaration is created.
  config.adapters[0].caps.DeclTypes &= ~D3DDTCAPS_FLOAT16_2;
  GfxSetHostConfig(config);
  const D3DVERTEXELEMENT9 half[] = {kPosition, {0, 16, D3DDECLTYPE_FLOAT16_2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                    D3DDECL_END()};
  IGfxVertexDeclaration* refused = nullptr;
  EXPECT_EQ(m_pDevice->CreateVertexDeclaration(half, &refused), D3DERR_INVALIDCALL);
  // A list without an end marker within 64 elements is refused, not read on.
  std::vector<D3DVERTEXELEMENT9> endless(66);
  // Offsets of 4 * i and a different usage index per element keep the alignment and duplicate
  // rules above from being the cause of the refusal. With 66 entries, a reader that stops after 64
  // stays inside the vector.
  for (size_t i = 0; i < endless.size(); ++i) {
    endless[i] = {0, static_cast<uint16_t>(i * 4), D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD,
                  static_cast<uint8_t>(i)};
  }
  EXPECT_EQ(m_pDevice->CreateVertexDeclaration(endless.data(), &refused), D3DERR_INVALIDCALL);
}

TEST_F(GfxDrawTest, DrawsAreCheckedAgainstTheBoundBuffers) {
  IGfxVertexDeclaration* decl = Declaration({kPosition, kColour});
  IGfxVertexBuffer* vertices = VertexBuffer(16 * 6);  // six vertices
  // The preconditions are added one at a time, scene, declaration, then stream 0, and the same
  // draw is refused until the last is in place. These three refused draws are logged too, which
  // matters for the index used at the end.
  EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "outside a scene";
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "no declaration";
  ASSERT_EQ(m_pDevice->SetVertexDeclaration(decl), D3D_OK);
  EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "no stream 0";
  ASSERT_EQ(m_pDevice->SetStreamSource(0, vertices, 0, 16), D3D_OK);

  struct SCase {
    D3DPRIMITIVETYPE type;
    uint32_t start;
    uint32_t primitives;
    HRESULT expected;
  };
  // With six vertices a draw passes when start plus the vertices it needs is at most 6. A list of
  // 2 triangles from 1 needs 1 + 6 = 7 and fails; a strip of 4 needs 4 + 2 = 6 and passes, while 5
  // needs 7. Zero primitives and the unknown type 7 are refused whatever the buffer holds.
  const SCase cases[] = {
      {D3DPT_TRIANGLELIST, 0, 2, D3D_OK},       {D3DPT_TRIANGLELIST, 1, 2, D3DERR_INVALIDCALL},
      {D3DPT_TRIANGLESTRIP, 0, 4, D3D_OK},      {D3DPT_TRIANGLESTRIP, 0, 5, D3DERR_INVALIDCALL},
      {D3DPT_LINELIST, 2, 2, D3D_OK},           {D3DPT_LINESTRIP, 0, 5, D3D_OK},
      {D3DPT_POINTLIST, 5, 1, D3D_OK},          {D3DPT_POINTLIST, 6, 1, D3DERR_INVALIDCALL},
      {D3DPT_TRIANGLEFAN, 0, 0, D3DERR_INVALIDCALL}, {7, 0, 1, D3DERR_INVALIDCALL},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(m_pDevice->DrawPrimitive(c.type, c.start, c.primitives), c.expected)
        << "type " << c.type << " start " << c.start << " count " << c.primitives;
  }
  // A stride shorter than the declared elements cannot be read.
  ASSERT_EQ(m_pDevice->SetStreamSource(0, vertices, 0, 12), D3D_OK);
  // The colour ends at byte 16, so a stride of 12 is refused even for a single point that would
  // fit in the buffer.
  EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);
  // An offset moves the end of the data read.
  ASSERT_EQ(m_pDevice->SetStreamSource(0, vertices, 16, 16), D3D_OK);
  // Skipping 16 of the 96 bytes leaves five vertices. A triangle from 0 ends at 3 and fits; one
  // from 3 needs 3 + 3 = 6 and does not.
  EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3DERR_INVALIDCALL);

  const std::vector<GfxLogRecord> draws = Log().Filter(GfxCall::DrawPrimitive);
  // Records 0 to 2 are the draws refused during set-up, so record 3 is the first table case: two
  // triangles from vertex 0.
  const GfxLogRecord& first = draws[3];
  EXPECT_EQ(first.hr, D3D_OK);
  EXPECT_EQ((std::vector<uint32_t>{first.a[0], first.a[1], first.a[2]}),
            (std::vector<uint32_t>{D3DPT_TRIANGLELIST, 0, 2}));
  EXPECT_EQ(first.p[0], decl);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
}

TEST_F(GfxDrawTest, IndexedDrawsCheckIndexRangeAndEveryIndexValue) {
  IGfxVertexDeclaration* decl = Declaration({kPosition});
  IGfxVertexBuffer* vertices = VertexBuffer(12 * 8);  // eight vertices
  IGfxIndexBuffer* indices = IndexBuffer({0, 1, 2, 2, 1, 3, 4, 5, 7});
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  m_pDevice->SetVertexDeclaration(decl);
  m_pDevice->SetStreamSource(0, vertices, 0, 12);
  // This refused call becomes record 0 of the indexed draws, which is why the check at the end
  // reads record 1.
  EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL) << "no indices";
  m_pDevice->SetIndices(indices);

  struct SCase {
    int32_t base;
    uint32_t minIndex;
    uint32_t vertices;
    uint32_t start;
    uint32_t primitives;
    HRESULT expected;
  };
  // Three limits are tried separately: the indices read must exist in the index buffer, their
  // values must lie in minIndex to minIndex + vertices - 1, and after adding the base they must
  // fall on vertices 0 to 7. From start 6 the indices are 4, 5 and 7; base -4 turns them into 0, 1
  // and 3, which is fine, while base -5 would turn 4 into -1.
  const SCase cases[] = {
      {0, 0, 4, 0, 2, D3D_OK},
      {0, 0, 3, 0, 2, D3DERR_INVALIDCALL},  // index 3 is outside 0..2
      {0, 4, 4, 6, 1, D3D_OK},
      {0, 5, 3, 6, 1, D3DERR_INVALIDCALL},  // index 4 is below the minimum
      {0, 0, 8, 3, 3, D3DERR_INVALIDCALL},  // reads past the last index
      {1, 4, 4, 6, 1, D3DERR_INVALIDCALL},  // base 1 moves vertex 7 to 8, past the buffer
      {-4, 4, 4, 6, 1, D3D_OK},
      {-5, 4, 4, 6, 1, D3DERR_INVALIDCALL},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.base, c.minIndex, c.vertices, c.start,
                                              c.primitives),
              c.expected)
        << "base " << c.base << " min " << c.minIndex << " start " << c.start;
  }
  const GfxLogRecord record = Log().Filter(GfxCall::DrawIndexedPrimitive)[1];
  // The arguments are logged in call order: type, base, minimum index, vertex count, start index,
  // primitive count.
  EXPECT_EQ((std::vector<uint32_t>{record.a[0], record.a[1], record.a[2], record.a[3], record.a[4], record.a[5]}),
            (std::vector<uint32_t>{D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2}));
  EXPECT_EQ(record.p[1], indices);
  m_pDevice->EndScene();
}

TEST_F(GfxDrawTest, StreamFrequenciesAreRecordedAndBoundInstancedDraws) {
  // Stream 1 carries one float4 per record, 16 bytes, so the 64-byte buffer below holds four
  // records.
  const D3DVERTEXELEMENT9 instanceOffset = {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1};
  IGfxVertexDeclaration* decl = Declaration({kPosition, instanceOffset});
  IGfxVertexBuffer* geometry = VertexBuffer(12 * 4);
  IGfxVertexBuffer* perInstance = VertexBuffer(16 * 4);  // four instances
  IGfxIndexBuffer* indices = IndexBuffer({0, 1, 2, 0, 2, 3});
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  m_pDevice->SetVertexDeclaration(decl);
  m_pDevice->SetStreamSource(0, geometry, 0, 12);
  m_pDevice->SetStreamSource(1, perInstance, 0, 16);
  m_pDevice->SetIndices(indices);

  // The indexed-data flag on stream 0 carries the number of instances, here 4. The instance-data
  // flag on stream 1 carries how many instances share one record, here 1, so the draw reads
  // exactly the four records available.
  ASSERT_EQ(m_pDevice->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 4), D3D_OK);
  ASSERT_EQ(m_pDevice->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
  EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  ASSERT_EQ(m_pDevice->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 5), D3D_OK);
  EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL)
      << "five instances read past four records";
  // Five instances at two per record need records 0, 1 and 2, so the draw that failed with a
  // divider of 1 now fits in four records.
  ASSERT_EQ(m_pDevice->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 2), D3D_OK);
  EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK)
      << "one record per two instances";
  // A plain 1 on both streams ends instancing. The value on stream 1 is also what the last check
  // of this test expects to read back.
  m_pDevice->SetStreamSourceFreq(0, 1);
  m_pDevice->SetStreamSourceFreq(1, 1);
  m_pDevice->EndScene();

  // Stream 0 may not hold instance data, a divider may not be 0, and stream numbers end at 15.
  EXPECT_EQ(m_pDevice->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA), D3DERR_INVALIDCALL) << "divider 0";
  EXPECT_EQ(m_pDevice->SetStreamSourceFreq(16, 1), D3DERR_INVALIDCALL);

  const std::vector<GfxLogRecord> freqs = Log().Filter(GfxCall::SetStreamSourceFreq);
  // Six accepted settings and the three refused ones: a refused call is logged as well.
  ASSERT_EQ(freqs.size(), 9u);
  EXPECT_EQ(freqs[0].a[0], 0u);
  EXPECT_EQ(freqs[0].a[1], D3DSTREAMSOURCE_INDEXEDDATA | 4);
  EXPECT_EQ(freqs[1].a[0], 1u);
  EXPECT_EQ(freqs[1].a[1], D3DSTREAMSOURCE_INSTANCEDATA | 1);
  const GfxLogRecord stream = Log().Filter(GfxCall::SetStreamSource)[1];
  EXPECT_EQ((std::vector<uint32_t>{stream.a[0], stream.a[1], stream.a[2]}), (std::vector<uint32_t>{1, 0, 16}));
  EXPECT_EQ(stream.p[0], perInstance);
  const GfxLogRecord declRecord = Log().Filter(GfxCall::SetVertexDeclaration)[0];
  EXPECT_EQ(declRecord.p[0], decl);
  uint32_t setting = 0;
  m_pDevice->GetStreamSourceFreq(1, &setting);
  // The refused divider of 0 came after the reset, so reading 1 shows that a refused call leaves
  // the stored setting alone.
  EXPECT_EQ(setting, 1u);
}

TEST_F(GfxDrawTest, UserMemoryDrawsReadCallerDataAndLeaveStreamZeroUnbound) {
  IGfxVertexDeclaration* decl = Declaration({kPosition, kColour});
  IGfxVertexBuffer* vertices = VertexBuffer(16 * 3);
  // Four vertices of 16 bytes, just what a strip of two triangles needs. The values are all zero
  // because only sizes and ranges are checked.
  const float data[4][4] = {};
  const uint16_t indices[] = {0, 1, 2, 1, 2, 3};
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  m_pDevice->SetVertexDeclaration(decl);
  m_pDevice->SetStreamSource(0, vertices, 0, 16);
  m_pDevice->SetIndices(IndexBuffer({0, 1, 2}));
  ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, data, 16), D3D_OK);
  // The outputs start with values the device should not return, a real buffer and a 9, so a getter
  // that wrote nothing would fail the checks.
  IGfxVertexBuffer* bound = vertices;
  uint32_t offset = 9, stride = 9;
  m_pDevice->GetStreamSource(0, &bound, &offset, &stride);
  EXPECT_EQ(bound, nullptr);
  EXPECT_EQ(stride, 0u);

  // The index list reaches 3, but a vertex count of 3 allows only 0 to 2. The same call with a
  // count of 4 is accepted next.
  EXPECT_EQ(m_pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 2, indices, D3DFMT_INDEX16, data, 16),
            D3DERR_INVALIDCALL)
      << "index 3 outside three vertices";
  ASSERT_EQ(m_pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, data, 16), D3D_OK);
  IGfxIndexBuffer* boundIndices = nullptr;
  m_pDevice->GetIndices(&boundIndices);
  // An indexed draw from user memory clears the index binding as well, so buffers must be bound
  // again before the next ordinary indexed draw.
  EXPECT_EQ(boundIndices, nullptr);
  EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, data, 12), D3DERR_INVALIDCALL) << "stride too short";
  EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 16), D3DERR_INVALIDCALL);
  // Record 1 is the accepted call, after the refused one. The fields logged are type, minimum
  // index, vertex count, primitive count, index format and stride; the caller's pointers are not
  // among the fields compared.
  const GfxLogRecord record = Log().Filter(GfxCall::DrawIndexedPrimitiveUP)[1];
  EXPECT_EQ((std::vector<uint32_t>{record.a[0], record.a[1], record.a[2], record.a[3], record.a[4], record.a[5]}),
            (std::vector<uint32_t>{D3DPT_TRIANGLELIST, 0, 4, 2, D3DFMT_INDEX16, 16}));
  m_pDevice->EndScene();
}

TEST_F(GfxDrawTest, ProgramsAreMadeFromValidatedBytecodeOfTheRightKindAndModel) {
  const std::vector<uint8_t> vs = AssembleProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n");
  const std::vector<uint8_t> ps = AssembleProgram("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
  const std::vector<uint8_t> vs3 = AssembleProgram("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
  ASSERT_FALSE(vs.empty());
  ASSERT_FALSE(ps.empty());
  // Room after the program (a file that goes on) is not part of it.
  std::vector<uint8_t> padded = vs;
  padded.resize(vs.size() + 64, 0xAB);
  // The returned pointer looks into the vector's own storage, so the vector must stay alive and
  // unresized while the device call reads it.
  auto code = [](const std::vector<uint8_t>& bytes) { return reinterpret_cast<const uint32_t*>(bytes.data()); };

  IGfxVertexShader* vertex = nullptr;
  ASSERT_EQ(m_pDevice->CreateVertexShader(code(padded), padded.size(), &vertex), D3D_OK);
  Keep(vertex);
  uint32_t size = 0;
  ASSERT_EQ(vertex->GetFunction(nullptr, &size), D3D_OK);
  // The size reported is that of the program, not the padded size passed in, so the end has to be
  // found from the bytecode itself. The byte comparison below confirms that none of the 0xAB
  // filler was kept.
  EXPECT_EQ(size, vs.size());
  std::vector<uint8_t> back(size);
  ASSERT_EQ(vertex->GetFunction(back.data(), &size), D3D_OK);
  EXPECT_EQ(back, vs);

  IGfxPixelShader* pixel = nullptr;
  ASSERT_EQ(m_pDevice->CreatePixelShader(code(ps), ps.size(), &pixel), D3D_OK);
  Keep(pixel);
  IGfxVertexShader* wrong = nullptr;
  EXPECT_EQ(m_pDevice->CreateVertexShader(code(ps), ps.size(), &wrong), D3DERR_INVALIDCALL) << "a pixel program";
  // Dropping four bytes removes the last 32-bit token, the one that ends the program, so the
  // reader reaches the given size without finding an end.
  EXPECT_EQ(m_pDevice->CreateVertexShader(code(vs), vs.size() - 4, &wrong), D3DERR_INVALIDCALL) << "truncated";
  EXPECT_EQ(m_pDevice->CreateVertexShader(nullptr, 0, &wrong), D3DERR_INVALIDCALL);
  // One output pointer is shared by the three refused calls, so this single check shows that none
  // of them stored an object.
  EXPECT_EQ(wrong, nullptr);

  GfxHostConfig config = GfxDefaultHostConfig();
  // Lowered after the device was made, like the declaration types earlier: the version limit is
  // taken from the configuration in force when the program is created.
  config.adapters[0].caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
  GfxSetHostConfig(config);
  EXPECT_EQ(m_pDevice->CreateVertexShader(code(vs3), vs3.size(), &wrong), D3DERR_INVALIDCALL) << "model 3 on 2.0";

  ASSERT_EQ(m_pDevice->SetVertexShader(vertex), D3D_OK);
  ASSERT_EQ(m_pDevice->SetPixelShader(pixel), D3D_OK);
  EXPECT_EQ(Log().Filter(GfxCall::SetVertexShader)[0].p[0], vertex);
  EXPECT_EQ(Log().Filter(GfxCall::SetPixelShader)[0].p[0], pixel);
}

TEST_F(GfxDrawTest, ConstantRegistersAreKeptRecordedAndBounded) {
  const float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Vertex programs have 256 float registers of four floats, so 252 + 4 = 256 just fits and 253 +
  // 4 = 257 does not.
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(252, matrix, 4), D3D_OK);
  EXPECT_EQ(m_pDevice->SetVertexShaderConstantF(253, matrix, 4), D3DERR_INVALIDCALL);
  float back[8] = {};
  ASSERT_EQ(m_pDevice->GetVertexShaderConstantF(253, back, 2), D3D_OK);
  // Register 253 holds the second row of the matrix, 5 to 8, and 254 the third, ending in 12. Had
  // the refused write at 253 taken effect even in part, the first value would be 1.
  EXPECT_EQ(back[0], 5.0f);
  EXPECT_EQ(back[7], 12.0f);
  // The limit for pixel programs is 224 float registers here, so 223 is the last valid one.
  ASSERT_EQ(m_pDevice->SetPixelShaderConstantF(223, matrix, 1), D3D_OK);
  EXPECT_EQ(m_pDevice->SetPixelShaderConstantF(224, matrix, 1), D3DERR_INVALIDCALL);
  const int32_t ints[4] = {3, 0, 1, 0};
  const int32_t bools[2] = {1, 0};
  EXPECT_EQ(m_pDevice->SetVertexShaderConstantI(15, ints, 1), D3D_OK);
  EXPECT_EQ(m_pDevice->SetVertexShaderConstantI(16, ints, 1), D3DERR_INVALIDCALL);
  // There are 16 integer and 16 boolean registers. An integer register takes four values but a
  // boolean one takes a single value, so two booleans from 14 end at 16 and fit, while two from 15
  // would need a seventeenth.
  EXPECT_EQ(m_pDevice->SetPixelShaderConstantB(14, bools, 2), D3D_OK);
  EXPECT_EQ(m_pDevice->SetPixelShaderConstantB(15, bools, 2), D3DERR_INVALIDCALL);

  const GfxLogRecord floats = Log().Filter(GfxCall::SetVertexShaderConstantF)[0];
  EXPECT_EQ(floats.a[0], 252u);
  EXPECT_EQ(floats.a[1], 4u);
  // The record carries the constant data as well as the start and count: 4 registers give 16
  // floats. Integer and boolean data are kept in a separate list, checked below.
  EXPECT_EQ(floats.f, std::vector<float>(matrix, matrix + 16));
  EXPECT_EQ(Log().Filter(GfxCall::SetVertexShaderConstantI)[0].i, std::vector<int32_t>(ints, ints + 4));
  EXPECT_EQ(Log().Filter(GfxCall::SetPixelShaderConstantB)[0].i, std::vector<int32_t>(bools, bools + 2));

  // Pixel programs of model 2 have 32 float registers.
  GfxHostConfig config = GfxDefaultHostConfig();
  config.adapters[0].caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
  GfxSetHostConfig(config);
  EXPECT_EQ(m_pDevice->SetPixelShaderConstantF(31, matrix, 1), D3D_OK);
  // The same device accepted register 223 before the change, so the limit follows the configured
  // pixel shader version at the time of the call.
  EXPECT_EQ(m_pDevice->SetPixelShaderConstantF(32, matrix, 1), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace plat_test
