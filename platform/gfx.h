// The graphics device the engine draws through: a Direct3D-9-shaped object, device and
// resources. The back end is headless: calls are validated like the real runtime does,
// textures, surfaces and buffers keep real memory (locks hand out a row pitch that is
// not the row size when the host is configured so), render targets and depth surfaces
// keep real pixels so clears, copies, stretches and read-backs can be checked, and every
// state change, lock and draw is recorded in the device's log.
//
// Objects are reference counted: AddRef/Release. A resource keeps its device alive while
// the caller holds it; bindings made by the device (textures on stages, streams, targets)
// hold the resource but not the device, so releasing every caller reference ends all.
// Surfaces of a texture share the texture's count.
//
// Thread check: a device belongs to the thread that created it. SetGfxDeviceThread moves
// ownership (the background job takes the device over while the main thread waits, and
// gives it back). A call from any other thread is counted and logged, then carried out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/window.h"

namespace plat {

using D3DFORMAT = uint32_t;
using D3DPOOL = uint32_t;
using D3DRESOURCETYPE = uint32_t;
using D3DMULTISAMPLE_TYPE = uint32_t;
using D3DPRIMITIVETYPE = uint32_t;

constexpr bool GfxSucceeded(HRESULT hr) { return hr >= 0; }
constexpr bool GfxFailed(HRESULT hr) { return hr < 0; }

// --- result codes -------------------------------------------------------------
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = static_cast<HRESULT>(0x88760819u);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = static_cast<HRESULT>(0x8876081Du);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867u);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_INVALIDDEVICE = static_cast<HRESULT>(0x8876086Bu);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);

constexpr uint32_t D3D_SDK_VERSION = 32;
constexpr uint32_t D3DADAPTER_DEFAULT = 0;

// --- formats ------------------------------------------------------------------
constexpr uint32_t GfxFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
constexpr D3DFORMAT D3DFMT_A8 = 28;
constexpr D3DFORMAT D3DFMT_A2B10G10R10 = 31;
constexpr D3DFORMAT D3DFMT_A8B8G8R8 = 32;
constexpr D3DFORMAT D3DFMT_X8B8G8R8 = 33;
constexpr D3DFORMAT D3DFMT_G16R16 = 34;
constexpr D3DFORMAT D3DFMT_A2R10G10B10 = 35;
constexpr D3DFORMAT D3DFMT_A16B16G16R16 = 36;
constexpr D3DFORMAT D3DFMT_L8 = 50;
constexpr D3DFORMAT D3DFMT_A8L8 = 51;
constexpr D3DFORMAT D3DFMT_D16_LOCKABLE = 70;
constexpr D3DFORMAT D3DFMT_D32 = 71;
constexpr D3DFORMAT D3DFMT_D15S1 = 73;
constexpr D3DFORMAT D3DFMT_D24S8 = 75;
constexpr D3DFORMAT D3DFMT_D24X8 = 77;
constexpr D3DFORMAT D3DFMT_D24X4S4 = 79;
constexpr D3DFORMAT D3DFMT_D16 = 80;
constexpr D3DFORMAT D3DFMT_D32F_LOCKABLE = 82;
constexpr D3DFORMAT D3DFMT_D24FS8 = 83;
constexpr D3DFORMAT D3DFMT_VERTEXDATA = 100;
constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
constexpr D3DFORMAT D3DFMT_INDEX32 = 102;
constexpr D3DFORMAT D3DFMT_R16F = 111;
constexpr D3DFORMAT D3DFMT_G16R16F = 112;
constexpr D3DFORMAT D3DFMT_A16B16G16R16F = 113;
constexpr D3DFORMAT D3DFMT_R32F = 114;
constexpr D3DFORMAT D3DFMT_G32R32F = 115;
constexpr D3DFORMAT D3DFMT_A32B32G32R32F = 116;
constexpr D3DFORMAT D3DFMT_DXT1 = GfxFourCC('D', 'X', 'T', '1');
constexpr D3DFORMAT D3DFMT_DXT2 = GfxFourCC('D', 'X', 'T', '2');
constexpr D3DFORMAT D3DFMT_DXT3 = GfxFourCC('D', 'X', 'T', '3');
constexpr D3DFORMAT D3DFMT_DXT4 = GfxFourCC('D', 'X', 'T', '4');
constexpr D3DFORMAT D3DFMT_DXT5 = GfxFourCC('D', 'X', 'T', '5');

// What the headless back end knows of a format: size and kind. Unknown formats have
// bBits 0 and can make nothing.
struct GfxFormatInfo {
  uint32_t dwBits = 0;        // bits per pixel (per texel for block formats)
  bool bBlock = false;        // 4x4 block compressed
  bool bDepth = false;        // depth(-stencil) format
  uint32_t dwStencilBits = 0;
  bool bLockableDepth = false;
};
GfxFormatInfo GfxGetFormatInfo(D3DFORMAT format);

// --- pools, usages, locks, resource types ----------------------------------------
constexpr D3DPOOL D3DPOOL_DEFAULT = 0;
constexpr D3DPOOL D3DPOOL_MANAGED = 1;
constexpr D3DPOOL D3DPOOL_SYSTEMMEM = 2;
constexpr D3DPOOL D3DPOOL_SCRATCH = 3;

constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x20;
constexpr uint32_t D3DUSAGE_POINTS = 0x40;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x400;

constexpr uint32_t D3DLOCK_READONLY = 0x10;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
constexpr uint32_t D3DLOCK_DONOTWAIT = 0x4000;
constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUME = 2;
constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUMETEXTURE = 4;
constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;
constexpr D3DRESOURCETYPE D3DRTYPE_VERTEXBUFFER = 6;
constexpr D3DRESOURCETYPE D3DRTYPE_INDEXBUFFER = 7;

constexpr uint32_t D3DCUBEMAP_FACE_POSITIVE_X = 0;
constexpr uint32_t D3DCUBEMAP_FACE_NEGATIVE_X = 1;
constexpr uint32_t D3DCUBEMAP_FACE_POSITIVE_Y = 2;
constexpr uint32_t D3DCUBEMAP_FACE_NEGATIVE_Y = 3;
constexpr uint32_t D3DCUBEMAP_FACE_POSITIVE_Z = 4;
constexpr uint32_t D3DCUBEMAP_FACE_NEGATIVE_Z = 5;

// --- device creation and presentation ------------------------------------------
constexpr uint32_t D3DDEVTYPE_HAL = 1;
constexpr uint32_t D3DDEVTYPE_REF = 2;
constexpr uint32_t D3DDEVTYPE_SW = 3;
constexpr uint32_t D3DDEVTYPE_NULLREF = 4;

constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
constexpr uint32_t D3DSWAPEFFECT_FLIP = 2;
constexpr uint32_t D3DSWAPEFFECT_COPY = 3;

constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x1;
constexpr uint32_t D3DPRESENT_INTERVAL_TWO = 0x2;
constexpr uint32_t D3DPRESENT_INTERVAL_THREE = 0x4;
constexpr uint32_t D3DPRESENT_INTERVAL_FOUR = 0x8;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr uint32_t D3DBACKBUFFER_TYPE_MONO = 0;

constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONMASKABLE = 1;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_2_SAMPLES = 2;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_4_SAMPLES = 4;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_16_SAMPLES = 16;

constexpr uint32_t D3DSGR_NO_CALIBRATION = 0;
constexpr uint32_t D3DSGR_CALIBRATE = 1;
constexpr uint32_t D3DCURSOR_IMMEDIATE_UPDATE = 1;

// --- clear, primitives, filters -------------------------------------------------
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

constexpr uint32_t D3DTEXF_NONE = 0;
constexpr uint32_t D3DTEXF_POINT = 1;
constexpr uint32_t D3DTEXF_LINEAR = 2;
constexpr uint32_t D3DTEXF_ANISOTROPIC = 3;

// --- render states (the numbers the engine sends) -----------------------------------
constexpr uint32_t D3DRS_ZENABLE = 7;
constexpr uint32_t D3DRS_FILLMODE = 8;
constexpr uint32_t D3DRS_SHADEMODE = 9;
constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
constexpr uint32_t D3DRS_ALPHATESTENABLE = 15;
constexpr uint32_t D3DRS_LASTPIXEL = 16;
constexpr uint32_t D3DRS_SRCBLEND = 19;
constexpr uint32_t D3DRS_DESTBLEND = 20;
constexpr uint32_t D3DRS_CULLMODE = 22;
constexpr uint32_t D3DRS_ZFUNC = 23;
constexpr uint32_t D3DRS_ALPHAREF = 24;
constexpr uint32_t D3DRS_ALPHAFUNC = 25;
constexpr uint32_t D3DRS_DITHERENABLE = 26;
constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
constexpr uint32_t D3DRS_FOGENABLE = 28;
constexpr uint32_t D3DRS_SPECULARENABLE = 29;
constexpr uint32_t D3DRS_FOGCOLOR = 34;
constexpr uint32_t D3DRS_FOGTABLEMODE = 35;
constexpr uint32_t D3DRS_FOGSTART = 36;
constexpr uint32_t D3DRS_FOGEND = 37;
constexpr uint32_t D3DRS_FOGDENSITY = 38;
constexpr uint32_t D3DRS_RANGEFOGENABLE = 48;
constexpr uint32_t D3DRS_STENCILENABLE = 52;
constexpr uint32_t D3DRS_STENCILFAIL = 53;
constexpr uint32_t D3DRS_STENCILZFAIL = 54;
constexpr uint32_t D3DRS_STENCILPASS = 55;
constexpr uint32_t D3DRS_STENCILFUNC = 56;
constexpr uint32_t D3DRS_STENCILREF = 57;
constexpr uint32_t D3DRS_STENCILMASK = 58;
constexpr uint32_t D3DRS_STENCILWRITEMASK = 59;
constexpr uint32_t D3DRS_TEXTUREFACTOR = 60;
constexpr uint32_t D3DRS_WRAP0 = 128;
constexpr uint32_t D3DRS_CLIPPING = 136;
constexpr uint32_t D3DRS_LIGHTING = 137;
constexpr uint32_t D3DRS_AMBIENT = 139;
constexpr uint32_t D3DRS_FOGVERTEXMODE = 140;
constexpr uint32_t D3DRS_COLORVERTEX = 141;
constexpr uint32_t D3DRS_LOCALVIEWER = 142;
constexpr uint32_t D3DRS_NORMALIZENORMALS = 143;
constexpr uint32_t D3DRS_DIFFUSEMATERIALSOURCE = 145;
constexpr uint32_t D3DRS_SPECULARMATERIALSOURCE = 146;
constexpr uint32_t D3DRS_AMBIENTMATERIALSOURCE = 147;
constexpr uint32_t D3DRS_EMISSIVEMATERIALSOURCE = 148;
constexpr uint32_t D3DRS_VERTEXBLEND = 151;
constexpr uint32_t D3DRS_CLIPPLANEENABLE = 152;
constexpr uint32_t D3DRS_POINTSIZE = 154;
constexpr uint32_t D3DRS_POINTSIZE_MIN = 155;
constexpr uint32_t D3DRS_POINTSPRITEENABLE = 156;
constexpr uint32_t D3DRS_POINTSCALEENABLE = 157;
constexpr uint32_t D3DRS_POINTSCALE_A = 158;
constexpr uint32_t D3DRS_POINTSCALE_B = 159;
constexpr uint32_t D3DRS_POINTSCALE_C = 160;
constexpr uint32_t D3DRS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t D3DRS_MULTISAMPLEMASK = 162;
constexpr uint32_t D3DRS_PATCHEDGESTYLE = 163;
constexpr uint32_t D3DRS_DEBUGMONITORTOKEN = 165;
constexpr uint32_t D3DRS_POINTSIZE_MAX = 166;
constexpr uint32_t D3DRS_INDEXEDVERTEXBLENDENABLE = 167;
constexpr uint32_t D3DRS_COLORWRITEENABLE = 168;
constexpr uint32_t D3DRS_TWEENFACTOR = 170;
constexpr uint32_t D3DRS_BLENDOP = 171;
constexpr uint32_t D3DRS_POSITIONDEGREE = 172;
constexpr uint32_t D3DRS_NORMALDEGREE = 173;
constexpr uint32_t D3DRS_SCISSORTESTENABLE = 174;
constexpr uint32_t D3DRS_SLOPESCALEDEPTHBIAS = 175;
constexpr uint32_t D3DRS_ANTIALIASEDLINEENABLE = 176;
constexpr uint32_t D3DRS_MINTESSELLATIONLEVEL = 178;
constexpr uint32_t D3DRS_MAXTESSELLATIONLEVEL = 179;
constexpr uint32_t D3DRS_ADAPTIVETESS_X = 180;
constexpr uint32_t D3DRS_ADAPTIVETESS_Y = 181;
constexpr uint32_t D3DRS_ADAPTIVETESS_Z = 182;
constexpr uint32_t D3DRS_ADAPTIVETESS_W = 183;
constexpr uint32_t D3DRS_ENABLEADAPTIVETESSELLATION = 184;
constexpr uint32_t D3DRS_TWOSIDEDSTENCILMODE = 185;
constexpr uint32_t D3DRS_CCW_STENCILFAIL = 186;
constexpr uint32_t D3DRS_CCW_STENCILZFAIL = 187;
constexpr uint32_t D3DRS_CCW_STENCILPASS = 188;
constexpr uint32_t D3DRS_CCW_STENCILFUNC = 189;
constexpr uint32_t D3DRS_COLORWRITEENABLE1 = 190;
constexpr uint32_t D3DRS_COLORWRITEENABLE2 = 191;
constexpr uint32_t D3DRS_COLORWRITEENABLE3 = 192;
constexpr uint32_t D3DRS_BLENDFACTOR = 193;
constexpr uint32_t D3DRS_SRGBWRITEENABLE = 194;
constexpr uint32_t D3DRS_DEPTHBIAS = 195;
constexpr uint32_t D3DRS_WRAP8 = 198;
constexpr uint32_t D3DRS_WRAP15 = 205;
constexpr uint32_t D3DRS_SEPARATEALPHABLENDENABLE = 206;
constexpr uint32_t D3DRS_SRCBLENDALPHA = 207;
constexpr uint32_t D3DRS_DESTBLENDALPHA = 208;
constexpr uint32_t D3DRS_BLENDOPALPHA = 209;
// Render-state numbers above this one do not exist.
constexpr uint32_t D3DRS_LAST = D3DRS_BLENDOPALPHA;

// Values of common render states.
constexpr uint32_t D3DZB_FALSE = 0;
constexpr uint32_t D3DZB_TRUE = 1;
constexpr uint32_t D3DFILL_POINT = 1;
constexpr uint32_t D3DFILL_WIREFRAME = 2;
constexpr uint32_t D3DFILL_SOLID = 3;
constexpr uint32_t D3DSHADE_FLAT = 1;
constexpr uint32_t D3DSHADE_GOURAUD = 2;
constexpr uint32_t D3DCULL_NONE = 1;
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;
constexpr uint32_t D3DCMP_NEVER = 1;
constexpr uint32_t D3DCMP_LESS = 2;
constexpr uint32_t D3DCMP_EQUAL = 3;
constexpr uint32_t D3DCMP_LESSEQUAL = 4;
constexpr uint32_t D3DCMP_GREATER = 5;
constexpr uint32_t D3DCMP_NOTEQUAL = 6;
constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
constexpr uint32_t D3DCMP_ALWAYS = 8;
constexpr uint32_t D3DBLEND_ZERO = 1;
constexpr uint32_t D3DBLEND_ONE = 2;
constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
constexpr uint32_t D3DBLEND_SRCALPHA = 5;
constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DBLEND_DESTALPHA = 7;
constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;
constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
constexpr uint32_t D3DBLEND_INVDESTCOLOR = 10;
constexpr uint32_t D3DBLEND_SRCALPHASAT = 11;
constexpr uint32_t D3DBLENDOP_ADD = 1;
constexpr uint32_t D3DBLENDOP_SUBTRACT = 2;
constexpr uint32_t D3DBLENDOP_REVSUBTRACT = 3;
constexpr uint32_t D3DBLENDOP_MIN = 4;
constexpr uint32_t D3DBLENDOP_MAX = 5;
constexpr uint32_t D3DSTENCILOP_KEEP = 1;
constexpr uint32_t D3DSTENCILOP_ZERO = 2;
constexpr uint32_t D3DSTENCILOP_REPLACE = 3;
constexpr uint32_t D3DSTENCILOP_INCRSAT = 4;
constexpr uint32_t D3DSTENCILOP_DECRSAT = 5;
constexpr uint32_t D3DSTENCILOP_INVERT = 6;
constexpr uint32_t D3DCOLORWRITEENABLE_RED = 0x1;
constexpr uint32_t D3DCOLORWRITEENABLE_GREEN = 0x2;
constexpr uint32_t D3DCOLORWRITEENABLE_BLUE = 0x4;
constexpr uint32_t D3DCOLORWRITEENABLE_ALPHA = 0x8;
constexpr uint32_t D3DVBF_DISABLE = 0;
constexpr uint32_t D3DMCS_MATERIAL = 0;
constexpr uint32_t D3DMCS_COLOR1 = 1;

// --- sampler and texture-stage states -----------------------------------------------
constexpr uint32_t D3DSAMP_ADDRESSU = 1;
constexpr uint32_t D3DSAMP_ADDRESSV = 2;
constexpr uint32_t D3DSAMP_ADDRESSW = 3;
constexpr uint32_t D3DSAMP_BORDERCOLOR = 4;
constexpr uint32_t D3DSAMP_MAGFILTER = 5;
constexpr uint32_t D3DSAMP_MINFILTER = 6;
constexpr uint32_t D3DSAMP_MIPFILTER = 7;
constexpr uint32_t D3DSAMP_MIPMAPLODBIAS = 8;
constexpr uint32_t D3DSAMP_MAXMIPLEVEL = 9;
constexpr uint32_t D3DSAMP_MAXANISOTROPY = 10;
constexpr uint32_t D3DSAMP_SRGBTEXTURE = 11;
constexpr uint32_t D3DSAMP_ELEMENTINDEX = 12;
constexpr uint32_t D3DSAMP_DMAPOFFSET = 13;
constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_MIRROR = 2;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;
constexpr uint32_t D3DTADDRESS_BORDER = 4;
constexpr uint32_t D3DTADDRESS_MIRRORONCE = 5;
// Samplers: 0-15 for pixel programs, the displacement-map sampler and four for vertex
// programs.
constexpr uint32_t D3DDMAPSAMPLER = 256;
constexpr uint32_t D3DVERTEXTEXTURESAMPLER0 = 257;
constexpr uint32_t D3DVERTEXTEXTURESAMPLER3 = 260;

constexpr uint32_t D3DTSS_COLOROP = 1;
constexpr uint32_t D3DTSS_COLORARG1 = 2;
constexpr uint32_t D3DTSS_COLORARG2 = 3;
constexpr uint32_t D3DTSS_ALPHAOP = 4;
constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
constexpr uint32_t D3DTSS_BUMPENVMAT00 = 7;
constexpr uint32_t D3DTSS_BUMPENVMAT01 = 8;
constexpr uint32_t D3DTSS_BUMPENVMAT10 = 9;
constexpr uint32_t D3DTSS_BUMPENVMAT11 = 10;
constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
constexpr uint32_t D3DTSS_BUMPENVLSCALE = 22;
constexpr uint32_t D3DTSS_BUMPENVLOFFSET = 23;
constexpr uint32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;
constexpr uint32_t D3DTSS_COLORARG0 = 26;
constexpr uint32_t D3DTSS_ALPHAARG0 = 27;
constexpr uint32_t D3DTSS_RESULTARG = 28;
constexpr uint32_t D3DTSS_CONSTANT = 32;
constexpr uint32_t D3DTOP_DISABLE = 1;
constexpr uint32_t D3DTOP_SELECTARG1 = 2;
constexpr uint32_t D3DTOP_SELECTARG2 = 3;
constexpr uint32_t D3DTOP_MODULATE = 4;
constexpr uint32_t D3DTOP_MODULATE2X = 5;
constexpr uint32_t D3DTOP_MODULATE4X = 6;
constexpr uint32_t D3DTOP_ADD = 7;
constexpr uint32_t D3DTOP_ADDSIGNED = 8;
constexpr uint32_t D3DTOP_ADDSIGNED2X = 9;
constexpr uint32_t D3DTOP_SUBTRACT = 10;
constexpr uint32_t D3DTOP_ADDSMOOTH = 11;
constexpr uint32_t D3DTOP_BLENDDIFFUSEALPHA = 12;
constexpr uint32_t D3DTOP_BLENDTEXTUREALPHA = 13;
constexpr uint32_t D3DTOP_BLENDFACTORALPHA = 14;
constexpr uint32_t D3DTOP_BLENDTEXTUREALPHAPM = 15;
constexpr uint32_t D3DTOP_BLENDCURRENTALPHA = 16;
constexpr uint32_t D3DTOP_PREMODULATE = 17;
constexpr uint32_t D3DTOP_MODULATEALPHA_ADDCOLOR = 18;
constexpr uint32_t D3DTOP_MODULATECOLOR_ADDALPHA = 19;
constexpr uint32_t D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20;
constexpr uint32_t D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21;
constexpr uint32_t D3DTOP_BUMPENVMAP = 22;
constexpr uint32_t D3DTOP_BUMPENVMAPLUMINANCE = 23;
constexpr uint32_t D3DTOP_DOTPRODUCT3 = 24;
constexpr uint32_t D3DTOP_MULTIPLYADD = 25;
constexpr uint32_t D3DTOP_LERP = 26;
constexpr uint32_t D3DTA_DIFFUSE = 0;
constexpr uint32_t D3DTA_CURRENT = 1;
constexpr uint32_t D3DTA_TEXTURE = 2;
constexpr uint32_t D3DTA_TFACTOR = 3;
constexpr uint32_t D3DTA_SPECULAR = 4;
constexpr uint32_t D3DTA_TEMP = 5;
constexpr uint32_t D3DTA_CONSTANT = 6;
constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;
constexpr uint32_t D3DTTFF_DISABLE = 0;
constexpr uint32_t D3DTTFF_COUNT2 = 2;
constexpr uint32_t D3DTTFF_COUNT3 = 3;
constexpr uint32_t D3DTTFF_COUNT4 = 4;
constexpr uint32_t D3DTTFF_PROJECTED = 256;
constexpr uint32_t D3DTSS_TCI_PASSTHRU = 0x00000;
constexpr uint32_t D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr uint32_t D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr uint32_t D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;
constexpr uint32_t D3DFOG_NONE = 0;
constexpr uint32_t D3DFOG_EXP = 1;
constexpr uint32_t D3DFOG_EXP2 = 2;
constexpr uint32_t D3DFOG_LINEAR = 3;

// --- transforms -------------------------------------------------------------------
constexpr uint32_t D3DTS_VIEW = 2;
constexpr uint32_t D3DTS_PROJECTION = 3;
constexpr uint32_t D3DTS_TEXTURE0 = 16;
constexpr uint32_t D3DTS_TEXTURE7 = 23;
constexpr uint32_t D3DTS_WORLD = 256;
constexpr uint32_t D3DTS_WORLDMATRIX(uint32_t n) { return 256 + n; }

// --- vertex declarations and stream frequencies ------------------------------------
constexpr uint8_t D3DDECLTYPE_FLOAT1 = 0;
constexpr uint8_t D3DDECLTYPE_FLOAT2 = 1;
constexpr uint8_t D3DDECLTYPE_FLOAT3 = 2;
constexpr uint8_t D3DDECLTYPE_FLOAT4 = 3;
constexpr uint8_t D3DDECLTYPE_D3DCOLOR = 4;
constexpr uint8_t D3DDECLTYPE_UBYTE4 = 5;
constexpr uint8_t D3DDECLTYPE_SHORT2 = 6;
constexpr uint8_t D3DDECLTYPE_SHORT4 = 7;
constexpr uint8_t D3DDECLTYPE_UBYTE4N = 8;
constexpr uint8_t D3DDECLTYPE_SHORT2N = 9;
constexpr uint8_t D3DDECLTYPE_SHORT4N = 10;
constexpr uint8_t D3DDECLTYPE_USHORT2N = 11;
constexpr uint8_t D3DDECLTYPE_USHORT4N = 12;
constexpr uint8_t D3DDECLTYPE_UDEC3 = 13;
constexpr uint8_t D3DDECLTYPE_DEC3N = 14;
constexpr uint8_t D3DDECLTYPE_FLOAT16_2 = 15;
constexpr uint8_t D3DDECLTYPE_FLOAT16_4 = 16;
constexpr uint8_t D3DDECLTYPE_UNUSED = 17;
constexpr uint8_t D3DDECLMETHOD_DEFAULT = 0;
constexpr uint8_t D3DDECLUSAGE_POSITION = 0;
constexpr uint8_t D3DDECLUSAGE_BLENDWEIGHT = 1;
constexpr uint8_t D3DDECLUSAGE_BLENDINDICES = 2;
constexpr uint8_t D3DDECLUSAGE_NORMAL = 3;
constexpr uint8_t D3DDECLUSAGE_PSIZE = 4;
constexpr uint8_t D3DDECLUSAGE_TEXCOORD = 5;
constexpr uint8_t D3DDECLUSAGE_TANGENT = 6;
constexpr uint8_t D3DDECLUSAGE_BINORMAL = 7;
constexpr uint8_t D3DDECLUSAGE_TESSFACTOR = 8;
constexpr uint8_t D3DDECLUSAGE_POSITIONT = 9;
constexpr uint8_t D3DDECLUSAGE_COLOR = 10;
constexpr uint8_t D3DDECLUSAGE_FOG = 11;
constexpr uint8_t D3DDECLUSAGE_DEPTH = 12;
constexpr uint8_t D3DDECLUSAGE_SAMPLE = 13;
constexpr uint32_t D3DSTREAMSOURCE_INDEXEDDATA = 1u << 30;
constexpr uint32_t D3DSTREAMSOURCE_INSTANCEDATA = 2u << 30;
constexpr uint32_t GFX_MAX_STREAMS = 16;

struct D3DVERTEXELEMENT9 {
  uint16_t Stream;
  uint16_t Offset;
  uint8_t Type;
  uint8_t Method;
  uint8_t Usage;
  uint8_t UsageIndex;
};
static_assert(sizeof(D3DVERTEXELEMENT9) == 8);
// The element that ends a declaration.
constexpr D3DVERTEXELEMENT9 D3DDECL_END() { return {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}; }
// Byte size of a declaration type, 0 for an invalid type.
uint32_t GfxDeclTypeSize(uint8_t type);

// --- capabilities -------------------------------------------------------------------
constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }

constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr uint32_t D3DPTEXTURECAPS_PROJECTED = 0x400;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x800;
constexpr uint32_t D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x4000;
constexpr uint32_t D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x8000;
constexpr uint32_t D3DPTEXTURECAPS_MIPCUBEMAP = 0x10000;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP_POW2 = 0x20000;
constexpr uint32_t D3DPTEXTURECAPS_VOLUMEMAP_POW2 = 0x40000;
constexpr uint32_t D3DPMISCCAPS_COLORWRITEENABLE = 0x80;
constexpr uint32_t D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
constexpr uint32_t D3DPMISCCAPS_INDEPENDENTWRITEMASKS = 0x4000;
constexpr uint32_t D3DPRASTERCAPS_SCISSORTEST = 0x1000000;
constexpr uint32_t D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000;
constexpr uint32_t D3DPRASTERCAPS_DEPTHBIAS = 0x4000000;
constexpr uint32_t D3DPRASTERCAPS_ANISOTROPY = 0x20000;
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;
constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x20000;
constexpr uint32_t D3DCAPS2_CANCALIBRATEGAMMA = 0x100000;
constexpr uint32_t D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;
constexpr uint32_t D3DDTCAPS_UBYTE4 = 0x1;
constexpr uint32_t D3DDTCAPS_UBYTE4N = 0x2;
constexpr uint32_t D3DDTCAPS_SHORT2N = 0x4;
constexpr uint32_t D3DDTCAPS_SHORT4N = 0x8;
constexpr uint32_t D3DDTCAPS_USHORT2N = 0x10;
constexpr uint32_t D3DDTCAPS_USHORT4N = 0x20;
constexpr uint32_t D3DDTCAPS_UDEC3 = 0x40;
constexpr uint32_t D3DDTCAPS_DEC3N = 0x80;
constexpr uint32_t D3DDTCAPS_FLOAT16_2 = 0x100;
constexpr uint32_t D3DDTCAPS_FLOAT16_4 = 0x200;

// The capability fields the engine and the application read.
struct D3DCAPS9 {
  uint32_t DeviceType = D3DDEVTYPE_HAL;
  uint32_t AdapterOrdinal = 0;
  uint32_t Caps2 = 0;
  uint32_t DevCaps = 0;
  uint32_t PrimitiveMiscCaps = 0;
  uint32_t RasterCaps = 0;
  uint32_t TextureCaps = 0;
  uint32_t TextureFilterCaps = 0;
  uint32_t StretchRectFilterCaps = 0;
  uint32_t MaxTextureWidth = 0;
  uint32_t MaxTextureHeight = 0;
  uint32_t MaxVolumeExtent = 0;
  uint32_t MaxAnisotropy = 0;
  uint32_t MaxSimultaneousTextures = 0;
  uint32_t MaxUserClipPlanes = 0;
  uint32_t MaxPrimitiveCount = 0;
  uint32_t MaxVertexIndex = 0;
  uint32_t MaxStreams = 0;
  uint32_t MaxStreamStride = 0;
  float MaxPointSize = 0.0f;
  uint32_t VertexShaderVersion = 0;
  uint32_t MaxVertexShaderConst = 0;
  uint32_t PixelShaderVersion = 0;
  uint32_t NumSimultaneousRTs = 0;
  uint32_t DeclTypes = 0;
};

struct D3DADAPTER_IDENTIFIER9 {
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  int64_t DriverVersion;
  uint32_t VendorId;
  uint32_t DeviceId;
  uint32_t SubSysId;
  uint32_t Revision;
  uint32_t WHQLLevel;
};

struct D3DDISPLAYMODE {
  uint32_t Width;
  uint32_t Height;
  uint32_t RefreshRate;
  D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
  uint32_t BackBufferWidth;
  uint32_t BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  uint32_t BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t SwapEffect;
  HWND hDeviceWindow;
  int32_t Windowed;
  int32_t EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  uint32_t Flags;
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t PresentationInterval;
};

// --- other records -------------------------------------------------------------------
struct D3DMATRIX {
  float m[4][4];
};
struct D3DVIEWPORT9 {
  uint32_t X;
  uint32_t Y;
  uint32_t Width;
  uint32_t Height;
  float MinZ;
  float MaxZ;
};
struct D3DLOCKED_RECT {
  int32_t Pitch;
  void* pBits;
};
struct D3DBOX {
  uint32_t Left, Top, Right, Bottom, Front, Back;
};
struct D3DLOCKED_BOX {
  int32_t RowPitch;
  int32_t SlicePitch;
  void* pBits;
};
struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t Width;
  uint32_t Height;
};
struct D3DVOLUME_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  uint32_t Width;
  uint32_t Height;
  uint32_t Depth;
};
struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  uint32_t Size;
  uint32_t FVF;
};
struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  uint32_t Size;
};
struct D3DGAMMARAMP {
  uint16_t red[256];
  uint16_t green[256];
  uint16_t blue[256];
};

// --- objects --------------------------------------------------------------------------
class IGfxDevice;

// Reference counting shared by every object.
class IGfxUnknown {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IGfxUnknown() = default;
};

class IGfxResource : public IGfxUnknown {
 public:
  // Adds a reference to the device.
  virtual HRESULT GetDevice(IGfxDevice** ppDevice) = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

class IGfxSurface : public IGfxResource {
 public:
  virtual HRESULT GetDesc(D3DSURFACE_DESC* pDesc) = 0;
  virtual HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

class IGfxBaseTexture : public IGfxResource {
 public:
  virtual uint32_t GetLevelCount() = 0;
};

class IGfxTexture : public IGfxBaseTexture {
 public:
  virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* pDesc) = 0;
  // The surface shares the texture's reference count.
  virtual HRESULT GetSurfaceLevel(uint32_t level, IGfxSurface** ppSurface) = 0;
  virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) = 0;
  virtual HRESULT UnlockRect(uint32_t level) = 0;
};

class IGfxCubeTexture : public IGfxBaseTexture {
 public:
  virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* pDesc) = 0;
  virtual HRESULT GetCubeMapSurface(uint32_t face, uint32_t level, IGfxSurface** ppSurface) = 0;
  virtual HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                           uint32_t dwFlags) = 0;
  virtual HRESULT UnlockRect(uint32_t face, uint32_t level) = 0;
};

class IGfxVolumeTexture : public IGfxBaseTexture {
 public:
  virtual HRESULT GetLevelDesc(uint32_t level, D3DVOLUME_DESC* pDesc) = 0;
  virtual HRESULT LockBox(uint32_t level, D3DLOCKED_BOX* pLockedBox, const D3DBOX* pBox, uint32_t dwFlags) = 0;
  virtual HRESULT UnlockBox(uint32_t level) = 0;
};

class IGfxVertexBuffer : public IGfxResource {
 public:
  // dwSizeToLock 0 locks from dwOffsetToLock to the end.
  virtual HRESULT Lock(uint32_t dwOffsetToLock, uint32_t dwSizeToLock, void** ppbData, uint32_t dwFlags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) = 0;
};

class IGfxIndexBuffer : public IGfxResource {
 public:
  virtual HRESULT Lock(uint32_t dwOffsetToLock, uint32_t dwSizeToLock, void** ppbData, uint32_t dwFlags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) = 0;
};

class IGfxVertexDeclaration : public IGfxUnknown {
 public:
  // Copies the elements with the end marker; *pNumElements in: room, out: count.
  // With pElements null only the count (end marker included) is returned.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElements, uint32_t* pNumElements) = 0;
};

class IGfxVertexShader : public IGfxUnknown {
 public:
  // The bytecode the program was made from; pSizeOfData in: room, out: bytes.
  virtual HRESULT GetFunction(void* pData, uint32_t* pSizeOfData) = 0;
};

class IGfxPixelShader : public IGfxUnknown {
 public:
  virtual HRESULT GetFunction(void* pData, uint32_t* pSizeOfData) = 0;
};

class IGfxDevice : public IGfxUnknown {
 public:
  // Device loss: D3D_OK, D3DERR_DEVICELOST (wait) or D3DERR_DEVICENOTRESET (reset now).
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* pCaps) = 0;
  // Fails with D3DERR_INVALIDCALL while default-pool resources are held by callers.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) = 0;
  virtual HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                          const void* pDirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(uint32_t iSwapChain, uint32_t iBackBuffer, uint32_t type,
                                IGfxSurface** ppBackBuffer) = 0;
  virtual void SetGammaRamp(uint32_t iSwapChain, uint32_t dwFlags, const D3DGAMMARAMP* pRamp) = 0;
  virtual void GetGammaRamp(uint32_t iSwapChain, D3DGAMMARAMP* pRamp) = 0;
  virtual HRESULT SetCursorProperties(uint32_t xHotSpot, uint32_t yHotSpot, IGfxSurface* pCursorBitmap) = 0;
  virtual void SetCursorPosition(int32_t x, int32_t y, uint32_t dwFlags) = 0;
  // Returns whether the cursor was shown before.
  virtual bool ShowCursor(bool bShow) = 0;

  // Resources. pSharedHandle must be null (no sharing between devices).
  virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                D3DPOOL pool, IGfxTexture** ppTexture, void** pSharedHandle) = 0;
  virtual HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                      uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      IGfxVolumeTexture** ppVolumeTexture, void** pSharedHandle) = 0;
  virtual HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                    D3DPOOL pool, IGfxCubeTexture** ppCubeTexture, void** pSharedHandle) = 0;
  virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                     IGfxVertexBuffer** ppVertexBuffer, void** pSharedHandle) = 0;
  virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                    IGfxIndexBuffer** ppIndexBuffer, void** pSharedHandle) = 0;
  virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                     D3DMULTISAMPLE_TYPE multiSample, uint32_t multisampleQuality, bool lockable,
                                     IGfxSurface** ppSurface, void** pSharedHandle) = 0;
  virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, uint32_t multisampleQuality,
                                            bool discard, IGfxSurface** ppSurface, void** pSharedHandle) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                              IGfxSurface** ppSurface, void** pSharedHandle) = 0;
  // Copies a render target into a system-memory surface of the same size and format.
  virtual HRESULT GetRenderTargetData(IGfxSurface* pRenderTarget, IGfxSurface* pDestSurface) = 0;
  virtual HRESULT StretchRect(IGfxSurface* pSourceSurface, const RECT* pSourceRect, IGfxSurface* pDestSurface,
                              const RECT* pDestRect, uint32_t filter) = 0;

  // Targets. Setting render target 0 resets the viewport and scissor rectangle to it.
  virtual HRESULT SetRenderTarget(uint32_t renderTargetIndex, IGfxSurface* pRenderTarget) = 0;
  virtual HRESULT GetRenderTarget(uint32_t renderTargetIndex, IGfxSurface** ppRenderTarget) = 0;
  virtual HRESULT SetDepthStencilSurface(IGfxSurface* pNewZStencil) = 0;
  virtual HRESULT GetDepthStencilSurface(IGfxSurface** ppZStencilSurface) = 0;

  // Frame.
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT Clear(uint32_t count, const RECT* pRects, uint32_t flags, uint32_t color, float z,
                        uint32_t stencil) = 0;

  // States.
  virtual HRESULT SetTransform(uint32_t state, const D3DMATRIX* pMatrix) = 0;
  virtual HRESULT GetTransform(uint32_t state, D3DMATRIX* pMatrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* pViewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* pViewport) = 0;
  virtual HRESULT SetClipPlane(uint32_t index, const float* pPlane) = 0;
  virtual HRESULT GetClipPlane(uint32_t index, float* pPlane) = 0;
  virtual HRESULT SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual HRESULT GetRenderState(uint32_t state, uint32_t* pValue) = 0;
  virtual HRESULT SetTexture(uint32_t stage, IGfxBaseTexture* pTexture) = 0;
  virtual HRESULT GetTexture(uint32_t stage, IGfxBaseTexture** ppTexture) = 0;
  virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual HRESULT GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* pValue) = 0;
  virtual HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
  virtual HRESULT GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* pValue) = 0;
  virtual HRESULT SetScissorRect(const RECT* pRect) = 0;
  virtual HRESULT GetScissorRect(RECT* pRect) = 0;

  // Geometry.
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                          IGfxVertexDeclaration** ppDecl) = 0;
  virtual HRESULT SetVertexDeclaration(IGfxVertexDeclaration* pDecl) = 0;
  virtual HRESULT GetVertexDeclaration(IGfxVertexDeclaration** ppDecl) = 0;
  virtual HRESULT SetStreamSource(uint32_t streamNumber, IGfxVertexBuffer* pStreamData, uint32_t offsetInBytes,
                                  uint32_t stride) = 0;
  virtual HRESULT GetStreamSource(uint32_t streamNumber, IGfxVertexBuffer** ppStreamData, uint32_t* pOffsetInBytes,
                                  uint32_t* pStride) = 0;
  virtual HRESULT SetStreamSourceFreq(uint32_t streamNumber, uint32_t setting) = 0;
  virtual HRESULT GetStreamSourceFreq(uint32_t streamNumber, uint32_t* pSetting) = 0;
  virtual HRESULT SetIndices(IGfxIndexBuffer* pIndexData) = 0;
  virtual HRESULT GetIndices(IGfxIndexBuffer** ppIndexData) = 0;

  // Programs. The bytecode is validated within cbFunction bytes (the room of the
  // buffer that holds it: a program read from a file cannot lead the walk past the
  // file); the program keeps a copy up to its end token.
  virtual HRESULT CreateVertexShader(const uint32_t* pFunction, size_t cbFunction, IGfxVertexShader** ppShader) = 0;
  virtual HRESULT SetVertexShader(IGfxVertexShader* pShader) = 0;
  virtual HRESULT GetVertexShader(IGfxVertexShader** ppShader) = 0;
  virtual HRESULT SetVertexShaderConstantF(uint32_t startRegister, const float* pConstantData,
                                           uint32_t vector4fCount) = 0;
  virtual HRESULT GetVertexShaderConstantF(uint32_t startRegister, float* pConstantData,
                                           uint32_t vector4fCount) = 0;
  virtual HRESULT SetVertexShaderConstantI(uint32_t startRegister, const int32_t* pConstantData,
                                           uint32_t vector4iCount) = 0;
  virtual HRESULT SetVertexShaderConstantB(uint32_t startRegister, const int32_t* pConstantData,
                                           uint32_t boolCount) = 0;
  virtual HRESULT CreatePixelShader(const uint32_t* pFunction, size_t cbFunction, IGfxPixelShader** ppShader) = 0;
  virtual HRESULT SetPixelShader(IGfxPixelShader* pShader) = 0;
  virtual HRESULT GetPixelShader(IGfxPixelShader** ppShader) = 0;
  virtual HRESULT SetPixelShaderConstantF(uint32_t startRegister, const float* pConstantData,
                                          uint32_t vector4fCount) = 0;
  virtual HRESULT GetPixelShaderConstantF(uint32_t startRegister, float* pConstantData,
                                          uint32_t vector4fCount) = 0;
  virtual HRESULT SetPixelShaderConstantI(uint32_t startRegister, const int32_t* pConstantData,
                                          uint32_t vector4iCount) = 0;
  virtual HRESULT SetPixelShaderConstantB(uint32_t startRegister, const int32_t* pConstantData,
                                          uint32_t boolCount) = 0;

  // Draws (inside a scene, with a declaration bound; counts are checked against the
  // bound buffers).
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                       uint32_t numVertices, uint32_t startIndex, uint32_t primCount) = 0;
  // The UP draws read caller memory and leave stream 0 (and the indices) unbound.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* pVertexStreamZeroData,
                                  uint32_t vertexStreamZeroStride) = 0;
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minVertexIndex, uint32_t numVertices,
                                         uint32_t primitiveCount, const void* pIndexData, D3DFORMAT indexDataFormat,
                                         const void* pVertexStreamZeroData, uint32_t vertexStreamZeroStride) = 0;
};

// The Direct3D object: adapters, their capabilities and modes, format checks, devices.
class IGfxObject : public IGfxUnknown {
 public:
  virtual uint32_t GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* pIdentifier) = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) = 0;
  virtual HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* pMode) = 0;
  virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* pMode) = 0;
  virtual HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, D3DFORMAT adapterFormat, uint32_t usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, D3DFORMAT surfaceFormat,
                                             bool windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                             uint32_t* pQualityLevels) = 0;
  virtual HRESULT GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9* pCaps) = 0;
  virtual HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, HWND hFocusWindow, uint32_t behaviorFlags,
                               D3DPRESENT_PARAMETERS* pPresentationParameters,
                               IGfxDevice** ppReturnedDeviceInterface) = 0;
};

// Makes the Direct3D object; null when the SDK version is not D3D_SDK_VERSION or the
// host refuses (GfxHostConfig::bRefuseObject).
IGfxObject* GfxCreateObject(uint32_t sdkVersion);

// --- host configuration (what the machine offers; tests change it) --------------------
struct GfxFormatSupport {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  bool bTexture = false;       // 2D textures and offscreen surfaces
  bool bCube = false;
  bool bVolume = false;
  bool bRenderTarget = false;  // render-target surfaces and textures (colour formats)
  bool bDepthStencil = false;  // depth-stencil surfaces (depth formats)
  bool bDepthTexture = false;  // depth-stencil textures
  // Bit n set: n samples supported (bit 0 stands for none and is always treated as set).
  uint32_t dwMultiSampleWindowed = 0;
  uint32_t dwMultiSampleFullscreen = 0;
};

struct GfxAdapterConfig {
  D3DADAPTER_IDENTIFIER9 identifier{};
  D3DCAPS9 caps{};
  std::vector<D3DDISPLAYMODE> modes;  // all formats; enumerated per format
  D3DDISPLAYMODE desktop{};
  std::vector<GfxFormatSupport> formats;
};

struct GfxHostConfig {
  std::vector<GfxAdapterConfig> adapters;
  bool bRefuseObject = false;
  // CreateDevice / Reset answer this error for the next n calls.
  uint32_t dwCreateDeviceFailures = 0;
  HRESULT hrCreateDevice = D3DERR_NOTAVAILABLE;
  uint32_t dwResetFailures = 0;
  HRESULT hrReset = D3DERR_DEVICELOST;
  // Resource creations: after skipping n, the next m fail with D3DERR_OUTOFVIDEOMEMORY.
  uint32_t dwCreateResourceFailSkip = 0;
  uint32_t dwCreateResourceFailures = 0;
  // Row pitch of locked levels and surfaces: the row size plus padding, rounded up to
  // the alignment. Padding makes pitch differ from the row size.
  uint32_t dwPitchPadding = 0;
  uint32_t dwPitchAlignment = 4;
  // Records a device's log keeps (0: all); past it the oldest go, so a long run of
  // the game does not grow without end. Read when a device is made.
  uint32_t dwLogLimit = 0;
};

// One adapter like a current desktop card: vs/ps 3.0, 4 render targets, 8192 textures,
// the usual formats, 2 and 4 samples, modes 640x480 to 1920x1200 in X8R8G8B8.
GfxAdapterConfig GfxDefaultAdapter();
GfxHostConfig GfxDefaultHostConfig();
// The configuration new objects and devices read. Changes reach objects already made.
void GfxSetHostConfig(const GfxHostConfig& config);
GfxHostConfig GfxGetHostConfig();
void GfxResetHostConfig();

// --- device control for the hand-over and for tests -------------------------------------
// Moves ownership of the device to another thread (the one allowed to call it).
void SetGfxDeviceThread(IGfxDevice* pDevice, uint32_t dwThreadId);
uint32_t GetGfxDeviceThread(IGfxDevice* pDevice);
// Calls made from a thread that did not own the device.
uint32_t GetGfxForeignCallCount(IGfxDevice* pDevice);
// Admits LockRect and UnlockRect of one texture from one more thread (a movie's
// streaming thread fills its frame texture under a lock it shares with the drawing);
// every other call from that thread is still foreign. 0 withdraws the admission.
void AdmitGfxTextureLockThread(IGfxTexture* pTexture, uint32_t dwThreadId);

// Loses the device: Present answers D3DERR_DEVICELOST; TestCooperativeLevel answers
// D3DERR_DEVICELOST dwLostChecks times and D3DERR_DEVICENOTRESET after; a successful
// Reset makes it usable again.
void GfxLoseDevice(IGfxDevice* pDevice, uint32_t dwLostChecks);

// Objects alive now (objects, devices, resources, declarations, programs), for leak
// checks; GfxLiveObjectCount(kind) counts one kind.
enum class GfxObjectKind : uint32_t {
  Object,
  Device,
  Texture,
  CubeTexture,
  VolumeTexture,
  Surface,  // stand-alone surfaces and back buffers (texture levels belong to their texture)
  VertexBuffer,
  IndexBuffer,
  VertexDeclaration,
  VertexShader,
  PixelShader,
  Count
};
uint32_t GfxLiveObjectCount();
uint32_t GfxLiveObjectCount(GfxObjectKind kind);

// Reads one pixel of any surface (also render targets, which cannot be locked) as ARGB
// with 8 bits per channel; false for a block-compressed or depth surface or a point
// outside it.
bool GfxReadPixel(IGfxSurface* pSurface, uint32_t x, uint32_t y, uint32_t* pArgb);
// Reads depth (0..1) and stencil of a depth surface.
bool GfxReadDepthStencil(IGfxSurface* pSurface, uint32_t x, uint32_t y, float* pDepth, uint32_t* pStencil);

}  // namespace plat
