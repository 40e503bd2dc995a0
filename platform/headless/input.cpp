// The input stand-in: program-side objects (input object, devices, effects) over the
// physical state the test script sets. See input.h for the rules it keeps.
#include "platform/input.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/headless/input_internal.h"
#include "platform/os.h"
#include "platform/headless/ref_counted.h"

namespace plat {

// Imitates DirectInput 8 without hardware: test scripts set keys, pads, focus and failures, and
// the program reads them back through device, effect and input objects. One shared State sits
// behind a single mutex that is not recursive, so entry points take the lock and internal helpers
// expect it held. A script change first updates the physical state, then pushes events to the live
// devices with the matching id. In the other direction, effect calls are logged and turned into
// rumble changes that TakeRumbles hands over. A device must be given a data format and then be
// acquired before it can be read, and an effect plays only while its device is acquired
// exclusively.
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ConstantForce = {0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kGuidButton = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kGuidKey = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kGuidPov = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {
// The kinds start at 1 because a device's m_dwFormat of 0 means that no format has been set yet,
// which Acquire and both read calls refuse.
constexpr uint32_t kFormatKeyboard = 1;
constexpr uint32_t kFormatMouse = 2;
constexpr uint32_t kFormatJoystick2 = 3;
}  // namespace

// SetDataFormat looks at the structure size and the kind tag, not at the data size. GetDeviceState
// works out the expected buffer size from the kind again, so a new format has to be added in both
// places.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256, kFormatKeyboard};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE), kFormatMouse};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), sizeof(DIJOYSTATE2), kFormatJoystick2};

namespace {

using input::Call;
using input::DeviceId;
using input::EffectCall;
using input::EffectRecord;
using input::kKeyboard;
using input::kMaxPadAxes;
using input::kMouse;
using input::PadDesc;

// Ends the process because a bad script is a mistake in the test, not an input condition the
// program could handle. Being noreturn, it lets callers use the checked index or pointer right
// after the test.
[[noreturn]] void ScriptFault(const char* pText) {
  std::fprintf(stderr, "input script: %s\n", pText);
  std::abort();
}

// Axis offsets in the order the axes are numbered (X, Y, Z, Rz, Ry, Rx, sliders).
constexpr uint32_t kAxisOffsets[kMaxPadAxes] = {DIJOFS_X,  DIJOFS_Y,  DIJOFS_Z,         DIJOFS_RZ,
                                                DIJOFS_RY, DIJOFS_RX, DIJOFS_SLIDER(0), DIJOFS_SLIDER(1)};
// Runs parallel to kAxisOffsets and kAxisNames: one axis index selects from all three, and also
// from the positions, ranges and dead zones. Reordering one table alone would give an axis another
// axis's identity. Both sliders share a GUID, so only the offset or the instance number tells them
// apart.
const GUID* const kAxisGuids[kMaxPadAxes] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis, &GUID_RzAxis,
                                             &GUID_RyAxis, &GUID_RxAxis, &GUID_Slider, &GUID_Slider};
const char* const kAxisNames[kMaxPadAxes] = {"X Axis",          "Y Axis",          "Z Axis",  "Z Rotation",
                                             "Y Rotation",      "X Rotation",      "Slider",  "Slider"};

// Turns a joystick state offset back into an axis index, or -1 when no axis lies there. It
// searches all kMaxPadAxes entries, so callers still have to compare the result with the number of
// axes the pad really has.
int AxisByOffset(uint32_t dwOfs) {
  for (uint32_t i = 0; i < kMaxPadAxes; ++i)
    if (kAxisOffsets[i] == dwOfs) return static_cast<int>(i);
  return -1;
}

// A physical controller.
struct PhysPad {
  // Identifies the pad for as long as the state lives. Devices remember this number instead of the
  // index, because Reset empties the list and the next pad attached takes index 0 again.
  uint32_t serial = 0;
  PadDesc desc;
  bool bEffects = false;
  // A detached pad stays in the list with this flag cleared, so the script ids of the pads after
  // it do not shift.
  bool bAttached = true;
  GUID instance{};
  GUID product{};
  // Raw positions from -1 to 1, with 0 at rest. Range and dead zone belong to each device, so two
  // devices on one pad can report different numbers for the same position.
  double position[kMaxPadAxes] = {};
  bool buttons[128] = {};
  uint32_t pov[4] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
};

class Device;
class Effect;

// Everything the script and the program's objects share. Its fields are read and changed with the
// mutex held.
struct State {
  std::mutex mutex;
  bool keys[256] = {};
  std::vector<PhysPad> pads;
  // Starts at 1 because serial 0 marks keyboard and mouse devices. Reset leaves it running, so a
  // device from before a reset cannot attach itself to a pad added afterwards.
  uint32_t nextSerial = 1;
  bool bForeground = true;
  HRESULT createInputFailure = DI_OK;
  // Keyed by script id and call. An entry stays in force until FailCall removes it with DI_OK or
  // Reset clears the map, so one injected failure answers every matching call until then.
  std::map<std::pair<DeviceId, Call>, HRESULT> failures;
  // These pointers own nothing: CreateDevice adds them and Device::FinalRelease takes them out
  // before the object is deleted.
  std::vector<Device*> devices;  // live devices in creation order
  std::vector<EffectRecord> effectLog;
  std::vector<input_detail::SRumble> rumbles;  // effect changes the hardware has not seen yet
  std::map<DeviceId, uint32_t> created;
  // One counter for all devices, so events read from the keyboard and from a pad can be put in
  // their true order by comparing sequence numbers.
  uint32_t dwSequence = 0;
  uint32_t inputObjects = 0;
  uint32_t resets = 0;
};

// The object is allocated once and deliberately not deleted, so a device released during static
// destruction still finds a valid mutex and device list.
State& GetState() {
  static State* pState = new State;  // outlives every static object that may hold a device
  return *pState;
}

// What every call starts with: the shared state, locked until the call returns
// (`auto [state, lock] = LockState();`).
struct LockedState {
  State& state;
  std::unique_lock<std::mutex> lock;
};

// The mutex is not recursive: calling this again on a thread that already holds the lock would
// hang. Helpers that run under the lock take a State reference, or call GetState as
// LoseAcquisition does.
LockedState LockState() {
  State& state = GetState();
  return {state, std::unique_lock(state.mutex)};
}

// Reads the counter that IsPlaying measures effect lengths against. Begin stores the same count as
// the start time, so both ends of the measurement share one clock.
int64_t CounterNow() {
  int64_t nCount = 0;
  QueryPerformanceCounter(&nCount);
  return nCount;
}

// Index of the pad with this serial among the current pads, -1 when gone.
int PadIndex(const State& state, uint32_t serial) {
  for (size_t i = 0; i < state.pads.size(); ++i)
    if (state.pads[i].serial == serial) return static_cast<int>(i);
  return -1;
}

// DI_OK means that nothing is injected. Callers stop on any other value, so even an injected
// success code ends the call early, before it has filled its outputs.
HRESULT InjectedFailure(const State& state, DeviceId id, Call call) {
  auto it = state.failures.find({id, call});
  return it == state.failures.end() ? DI_OK : it->second;
}

enum class Kind { kKeyboard, kMouse, kPad };

// Script id of a device whose controller the script has forgotten (Reset).
constexpr DeviceId kGonePad = -100;

// One program-side view of the keyboard, the mouse or a pad. Key and pad values live in State; the
// device keeps its own format, acquisition, event buffer and axis scaling, so several devices on
// the same hardware do not disturb each other.
class Device final : public RefCounted<IDirectInputDevice8A> {
 public:
  Device(Kind kind, uint32_t padSerial) : m_kind(kind), m_padSerial(padSerial) {
    // Until the program sets a range, each axis reports 0 to 65535, which puts the centre at 32768
    // after rounding.
    for (auto& range : m_ranges) range = {0, 65535};
  }

  // --- called with the state lock held ---
  Kind GetKind() const { return m_kind; }
  // Looks the index up afresh on each call instead of storing it. When Reset has removed the pad,
  // the result is kGonePad, which is negative and so matches no pad index.
  DeviceId ScriptId(const State& state) const {
    if (m_kind == Kind::kKeyboard) return kKeyboard;
    if (m_kind == Kind::kMouse) return kMouse;
    const int index = PadIndex(state, m_padSerial);
    return index < 0 ? kGonePad : index;
  }
  uint32_t PadSerial() const { return m_padSerial; }
  bool IsAcquired() const { return m_bAcquired; }
  // The test that force feedback depends on: holding the device is not enough, the cooperative
  // level must also contain DISCL_EXCLUSIVE.
  bool IsExclusivelyAcquired() const { return m_bAcquired && (m_dwCoopLevel & DISCL_EXCLUSIVE) != 0; }
  bool IsForeground() const { return (m_dwCoopLevel & DISCL_FOREGROUND) != 0; }
  uint32_t CoopLevel() const { return m_dwCoopLevel; }
  HWND CoopWindow() const { return m_hWnd; }
  uint32_t BufferSizeLocked() const { return m_dwBufferSize; }
  // Builds a complete property structure, header included, addressed by offset, so a test can
  // compare it with what the program would pass to SetProperty.
  DIPROPRANGE RangeOf(uint32_t axis) const {
    DIPROPRANGE range{};
    range.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), kAxisOffsets[axis], DIPH_BYOFFSET};
    range.lMin = m_ranges[axis].first;
    range.lMax = m_ranges[axis].second;
    return range;
  }
  uint32_t DeadZoneOf(uint32_t axis) const { return m_deadZones[axis]; }

  void LoseAcquisition();
  void PushEvent(State& state, uint32_t dwOfs, uint32_t dwData);
  // Buffers the changes of reported axis values since the last look.
  void NoteAxes(State& state, const PhysPad& pad);
  // The list does not own the effects. Each effect holds a reference on its device instead, so a
  // device outlives its effects, and Effect::FinalRelease removes the entry.
  void AddEffect(Effect* pEffect) { m_effects.push_back(pEffect); }
  void RemoveEffect(Effect* pEffect) { std::erase(m_effects, pEffect); }
  bool AnyEffectPlaying() const;

  // --- IDirectInputDevice8A ---
  void FinalRelease() override;
  HRESULT GetCapabilities(DIDEVCAPS* pCaps) override;
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA pCallback, void* pvRef, uint32_t dwFlags) override;
  HRESULT GetProperty(DIPROPID property, DIPROPHEADER* pHeader) override;
  HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* pHeader) override;
  HRESULT Acquire() override;
  HRESULT Unacquire() override;
  HRESULT GetDeviceState(uint32_t cbData, void* pData) override;
  HRESULT GetDeviceData(uint32_t cbObjectData, DIDEVICEOBJECTDATA* rgdod, uint32_t* pdwInOut,
                        uint32_t dwFlags) override;
  HRESULT SetDataFormat(const DIDATAFORMAT* pFormat) override;
  HRESULT SetCooperativeLevel(HWND hWnd, uint32_t dwFlags) override;
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* pInstance) override;
  HRESULT CreateEffect(const GUID& rguid, const DIEFFECT* pEffect, IDirectInputEffect** ppEffect,
                       void* pUnkOuter) override;
  HRESULT Poll() override;

 private:
  ~Device() override = default;

  // Null once Reset has removed the pad, but not when it is merely detached; callers that care
  // about the difference also check bAttached. The pointer goes into a vector, so it must not be
  // kept after the lock is released.
  const PhysPad* Pad(const State& state) const {
    const int i = PadIndex(state, m_padSerial);
    return i < 0 ? nullptr : &state.pads[static_cast<size_t>(i)];
  }
  HRESULT Injected(const State& state, Call call) const { return InjectedFailure(state, ScriptId(state), call); }
  // The read precondition: acquired, and a lost acquisition reported once.
  HRESULT CheckReadable(State& state, Call call);
  int32_t Reported(const PhysPad& pad, uint32_t axis) const;
  // Axes a property header names; empty when none matches.
  std::vector<uint32_t> AxesOf(const PhysPad& pad, const DIPROPHEADER& header) const;

  const Kind m_kind;
  const uint32_t m_padSerial;  // 0 for the keyboard and the mouse
  uint32_t m_dwFormat = 0;
  uint32_t m_dwCoopLevel = 0;
  HWND m_hWnd = nullptr;
  bool m_bAcquired = false;
  // Set when acquisition is taken away and cleared by the first read that reports it, by a fresh
  // Acquire or by a successful Unacquire.
  bool m_bLost = false;
  uint32_t m_dwBufferSize = 0;
  // Remembers that events were dropped since the last successful GetDeviceData, which reports it
  // once as DI_BUFFEROVERFLOW.
  bool m_bOverflow = false;
  std::deque<DIDEVICEOBJECTDATA> m_events;
  std::pair<int32_t, int32_t> m_ranges[kMaxPadAxes];
  uint32_t m_deadZones[kMaxPadAxes] = {};
  // The last value seen on each axis in this device's own scale. NoteAxes compares against it so
  // that a movement too small to change the reported number gives no event.
  int32_t m_lastReported[kMaxPadAxes] = {};
  std::vector<Effect*> m_effects;
};

// A constant-force effect tied to one device. Its parameters may arrive in several calls, and it
// can start once it has axes and a force. Nothing is played here: each change is logged and, where
// it matters to the motors, queued as a rumble.
class Effect final : public RefCounted<IDirectInputEffect> {
 public:
  // The reference keeps the device alive for the effect's lifetime, so m_pDevice needs no null
  // check. FinalRelease gives it back.
  explicit Effect(Device* pDevice) : m_pDevice(pDevice) { m_pDevice->AddRef(); }

  // With the state lock held: the device lost its acquisition.
  void Halt(State& state) {
    // Taken before the flags are cleared, so that a stop is queued only for an effect that had
    // been started and not since stopped.
    const bool bWasPlaying = m_bPlaying;
    m_bPlaying = false;
    m_bDownloaded = false;
    if (bWasPlaying) QueueRumble(state, false);
  }
  // With the state lock held: hands what the effect now does to the hardware's queue.
  void QueueRumble(State& state, bool bPlaying) const;
  // The minimum for starting or downloading: at least one axis and a constant-force block. Both
  // can be supplied at creation or later through SetParameters.
  bool IsComplete() const { return m_cAxes > 0 && m_bTypeParams; }
  // Nothing clears m_bPlaying when an effect runs out; the end is worked out from the clock on
  // demand. A duration of 500000 microseconds with 2 iterations, for example, counts as playing
  // for one second after Begin.
  bool IsPlaying() const {
    if (!m_bPlaying) return false;
    if (m_dwDuration == INFINITE_DURATION || m_dwIterations == 0xFFFFFFFFu) return true;
    // In doubles: long durations times many iterations pass the range of the counter.
    const double length = static_cast<double>(m_dwDuration) * (kCounterFrequency / DI_SECONDS) * m_dwIterations;
    return static_cast<double>(CounterNow() - m_nStartCount) < length;
  }
  // Validates and applies parameters (all or nothing).
  HRESULT Apply(const PhysPad& pad, const DIEFFECT* pEffect, uint32_t dwFlags);
  void Record(State& state, EffectCall call, uint32_t dwFlags, uint32_t dwIterations, HRESULT hr) const;

  void FinalRelease() override;
  HRESULT SetParameters(const DIEFFECT* pEffect, uint32_t dwFlags) override;
  HRESULT Start(uint32_t dwIterations, uint32_t dwFlags) override;
  HRESULT Stop() override;
  HRESULT Download() override;
  HRESULT Unload() override;

 private:
  friend class Device;  // undoes a creation that failed
  ~Effect() override = default;
  // Starting implies a download. The start count is taken anew each time, so starting an effect
  // that is already playing begins its full length again.
  void Begin(uint32_t dwIterations) {
    m_bDownloaded = true;
    m_bPlaying = true;
    m_dwIterations = dwIterations;
    m_nStartCount = CounterNow();
  }

  Device* const m_pDevice;
  uint32_t m_dwDuration = 0;
  uint32_t m_dwGain = DI_FFNOMINALMAX;
  uint32_t m_dwTriggerButton = DIEB_NOTRIGGER;
  uint32_t m_cAxes = 0;
  uint32_t m_rgdwAxes[2] = {};
  int32_t m_rglDirection[2] = {};
  int32_t m_lMagnitude = 0;
  bool m_bTypeParams = false;
  bool m_bDownloaded = false;
  bool m_bPlaying = false;
  uint32_t m_dwIterations = 1;
  int64_t m_nStartCount = 0;
};

// --- Device ---------------------------------------------------------------------------

void Device::LoseAcquisition() {
  // Makes a second loss harmless: a device that is not held raises no new loss report and halts no
  // effects.
  if (!m_bAcquired) return;
  m_bAcquired = false;
  m_bLost = true;
  // Uses GetState because the caller already holds the lock and LockState would hang. The effects
  // go quiet with the device, and a later Acquire does not restart them.
  for (Effect* pEffect : m_effects) pEffect->Halt(GetState());
}

void Device::PushEvent(State& state, uint32_t dwOfs, uint32_t dwData) {
  // A device that is not acquired or has no buffer receives no events. Its current state stays
  // readable through GetDeviceState once it is acquired.
  if (!m_bAcquired || m_dwBufferSize == 0) return;
  if (m_events.size() >= m_dwBufferSize) {
    m_bOverflow = true;  // the newest events are the ones lost
    return;
  }
  DIDEVICEOBJECTDATA event{};
  event.dwOfs = dwOfs;
  event.dwData = dwData;
  event.dwTimeStamp = static_cast<uint32_t>(plat::clock());
  // The number is drawn only for events that are stored, so a dropped event leaves no gap in the
  // sequence; the overflow flag is the sign of the loss.
  event.dwSequence = ++state.dwSequence;
  m_events.push_back(event);
}

int32_t Device::Reported(const PhysPad& pad, uint32_t axis) const {
  // Converts a raw position into this device's scale. With a dead zone of 2000 and a position of
  // 0.6, dead is 0.2, p becomes (0.6 - 0.2) / 0.8 = 0.5, and the default range gives 0.75 * 65535,
  // reported as 49151.
  double p = std::clamp(pad.position[axis], -1.0, 1.0);
  const double dead = m_deadZones[axis] / 10000.0;
  // A full dead zone of 10000 is caught here as well, so the branch below cannot divide by zero
  // and the axis stays at the centre.
  if (std::fabs(p) < dead || dead >= 1.0) {
    p = 0.0;
  } else if (dead > 0.0) {
    // Stretches what lies outside the dead zone back over the whole range: the value leaves the
    // centre without a jump and still reaches both ends.
    p = (p > 0 ? p - dead : p + dead) / (1.0 - dead);
  }
  const double lMin = m_ranges[axis].first;
  const double lMax = m_ranges[axis].second;
  return static_cast<int32_t>(std::llround(lMin + (p + 1.0) * 0.5 * (lMax - lMin)));
}

void Device::NoteAxes(State& state, const PhysPad& pad) {
  for (uint32_t i = 0; i < pad.desc.dwAxes; ++i) {
    const int32_t value = Reported(pad, i);
    if (value == m_lastReported[i]) continue;
    // Updated even if PushEvent then drops the event. No stale movement can come of it, because
    // Acquire takes a new baseline.
    m_lastReported[i] = value;
    PushEvent(state, kAxisOffsets[i], static_cast<uint32_t>(value));
  }
}

void Device::FinalRelease() {
  auto [state, lock] = LockState();
  // Leaves the list under the lock, so no script call can reach the device while it is being
  // deleted. The lock belongs to State, not to this object, and so may be released after the
  // delete.
  std::erase(state.devices, this);
  delete this;
}

HRESULT Device::CheckReadable(State& state, Call call) {
  // An injected failure comes first and leaves m_bLost alone, so the loss is still reported once
  // the injection is removed.
  if (const HRESULT hr = Injected(state, call); hr != DI_OK) return hr;
  if (m_bLost) {
    // Only the first read after a loss says DIERR_INPUTLOST. Later ones fall through to
    // DIERR_NOTACQUIRED until the program acquires the device again.
    m_bLost = false;
    return DIERR_INPUTLOST;
  }
  if (!m_bAcquired) return DIERR_NOTACQUIRED;
  return DI_OK;
}

HRESULT Device::GetCapabilities(DIDEVCAPS* pCaps) {
  auto [state, lock] = LockState();
  if (!pCaps || pCaps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
  if (const HRESULT hr = Injected(state, Call::kGetCapabilities); hr != DI_OK) return hr;
  DIDEVCAPS caps{};
  caps.dwSize = sizeof(DIDEVCAPS);
  caps.dwFlags = DIDC_ATTACHED;
  if (m_kind == Kind::kKeyboard) {
    caps.dwDevType = DI8DEVTYPE_KEYBOARD;
    caps.dwButtons = 128;
  } else if (m_kind == Kind::kMouse) {
    caps.dwDevType = DI8DEVTYPE_MOUSE;
    caps.dwAxes = 3;
    caps.dwButtons = 4;
  } else {
    const PhysPad* pPad = Pad(state);
    if (!pPad) return DIERR_UNPLUGGED;
    // A detached pad still answers with its object counts, just without the attached flag.
    // DIERR_UNPLUGGED is kept for a pad that Reset has removed.
    caps.dwFlags = (pPad->bAttached ? DIDC_ATTACHED : 0) | DIDC_POLLEDDEVICE;
    if (pPad->bEffects) caps.dwFlags |= DIDC_FORCEFEEDBACK;
    caps.dwDevType = DI8DEVTYPE_GAMEPAD;
    caps.dwAxes = pPad->desc.dwAxes;
    caps.dwButtons = pPad->desc.dwButtons;
    caps.dwPOVs = pPad->desc.dwPOVs;
  }
  *pCaps = caps;
  return DI_OK;
}

HRESULT Device::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA pCallback, void* pvRef, uint32_t dwFlags) {
  if (!pCallback) return DIERR_INVALIDPARAM;
  // The objects are gathered under the lock and handed out after it is released; SetProperty
  // called from the callback would otherwise wait on the lock this thread holds.
  std::vector<DIDEVICEOBJECTINSTANCEA> objects;
  {
    auto [state, lock] = LockState();
    if (const HRESULT hr = Injected(state, Call::kEnumObjects); hr != DI_OK) return hr;
    // The low byte of the flags selects object types, and DIDFT_ALL lets every type through. The
    // actuator bit lies outside that byte, so it is tested separately and narrows the result
    // further.
    const uint32_t kinds = dwFlags & 0xFF;
    const bool bOnlyActuators = (dwFlags & DIDFT_FFACTUATOR) != 0;
    auto add = [&](const GUID& guid, uint32_t dwOfs, uint32_t dwType, uint32_t dwObjFlags, const char* pName) {
      if (kinds != DIDFT_ALL && (kinds & dwType & 0xFF) == 0) return;
      if (bOnlyActuators && (dwType & DIDFT_FFACTUATOR) == 0) return;
      DIDEVICEOBJECTINSTANCEA object{};
      object.dwSize = sizeof(object);
      object.guidType = guid;
      object.dwOfs = dwOfs;
      object.dwType = dwType;
      object.dwFlags = dwObjFlags;
      std::snprintf(object.tszName, sizeof(object.tszName), "%s", pName);
      objects.push_back(object);
    };
    char name[32];
    if (m_kind == Kind::kKeyboard) {
      // Scan code 0 is left out. A key's code serves as both its offset and its instance number,
      // matching the offset PushEvent is given for keys.
      for (uint32_t code = 1; code < 256; ++code) {
        std::snprintf(name, sizeof(name), "Key %u", code);
        add(kGuidKey, code, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(code), 0, name);
      }
    } else if (m_kind == Kind::kMouse) {
      // Axes at offsets 0, 4 and 8 followed by buttons from 12 follow the layout of DIMOUSESTATE:
      // three 32-bit values, then one byte for each button.
      for (uint32_t i = 0; i < 3; ++i) add(*kAxisGuids[i], 4 * i, DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(i), 0, kAxisNames[i]);
      for (uint32_t i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof(name), "Button %u", i);
        add(kGuidButton, 12 + i, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(i), 0, name);
      }
    } else {
      const PhysPad* pPad = Pad(state);
      if (!pPad) return DIERR_UNPLUGGED;
      for (uint32_t i = 0; i < pPad->desc.dwAxes; ++i) {
        // The actuators are the first dwActuatorAxes axes. With 4 axes and 2 actuators, X and Y
        // carry the force-feedback flags while Z and Rz do not.
        const bool bActuator = i < pPad->desc.dwActuatorAxes;
        add(*kAxisGuids[i], kAxisOffsets[i],
            DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i) | (bActuator ? DIDFT_FFACTUATOR : 0),
            bActuator ? DIDOI_FFACTUATOR : 0, kAxisNames[i]);
      }
      for (uint32_t i = 0; i < pPad->desc.dwButtons; ++i) {
        std::snprintf(name, sizeof(name), "Button %u", i);
        add(kGuidButton, DIJOFS_BUTTON(i), DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(i), 0, name);
      }
      for (uint32_t i = 0; i < pPad->desc.dwPOVs; ++i) {
        std::snprintf(name, sizeof(name), "Hat Switch %u", i);
        add(kGuidPov, DIJOFS_POV(i), DIDFT_POV | DIDFT_MAKEINSTANCE(i), 0, name);
      }
    }
  }
  // Without the lock: the callback may set properties of the objects it is given.
  for (const DIDEVICEOBJECTINSTANCEA& object : objects)
    if (pCallback(&object, pvRef) == DIENUM_STOP) break;
  return DI_OK;
}

std::vector<uint32_t> Device::AxesOf(const PhysPad& pad, const DIPROPHEADER& header) const {
  std::vector<uint32_t> axes;
  if (header.dwHow == DIPH_DEVICE) {
    // Addressing the whole device takes no object number, so any other value matches nothing, and
    // the callers turn the empty list into DIERR_NOTFOUND.
    if (header.dwObj != 0) return axes;
    for (uint32_t i = 0; i < pad.desc.dwAxes; ++i) axes.push_back(i);
  } else if (header.dwHow == DIPH_BYOFFSET) {
    const int axis = AxisByOffset(header.dwObj);
    if (axis >= 0 && static_cast<uint32_t>(axis) < pad.desc.dwAxes) axes.push_back(static_cast<uint32_t>(axis));
  } else if (header.dwHow == DIPH_BYID) {
    const uint32_t axis = DIDFT_GETINSTANCE(header.dwObj);
    // An id must carry the absolute-axis type as well as the instance number, because a button or
    // a hat can have the same instance number as an axis.
    if ((header.dwObj & DIDFT_ABSAXIS) != 0 && axis < pad.desc.dwAxes) axes.push_back(axis);
  }
  return axes;
}

HRESULT Device::GetProperty(DIPROPID property, DIPROPHEADER* pHeader) {
  auto [state, lock] = LockState();
  if (!pHeader || pHeader->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
  if (property == DIPROP_BUFFERSIZE) {
    if (pHeader->dwSize != sizeof(DIPROPDWORD) || pHeader->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
    reinterpret_cast<DIPROPDWORD*>(pHeader)->dwData = m_dwBufferSize;
    return DI_OK;
  }
  if (property != DIPROP_RANGE && property != DIPROP_DEADZONE) return DIERR_UNSUPPORTED;
  if (m_kind != Kind::kPad) return DIERR_UNSUPPORTED;
  const PhysPad* pPad = Pad(state);
  if (!pPad) return DIERR_UNPLUGGED;
  const size_t size = property == DIPROP_RANGE ? sizeof(DIPROPRANGE) : sizeof(DIPROPDWORD);
  // Addressing the whole device is refused for reads, since its axes may hold different values and
  // the structure has room for one. SetProperty accepts it and applies the value to all axes of
  // the pad.
  if (pHeader->dwSize != size || pHeader->dwHow == DIPH_DEVICE) return DIERR_INVALIDPARAM;
  const std::vector<uint32_t> axes = AxesOf(*pPad, *pHeader);
  if (axes.empty()) return DIERR_NOTFOUND;
  if (property == DIPROP_RANGE) {
    auto* pRange = reinterpret_cast<DIPROPRANGE*>(pHeader);
    pRange->lMin = m_ranges[axes[0]].first;
    pRange->lMax = m_ranges[axes[0]].second;
  } else {
    reinterpret_cast<DIPROPDWORD*>(pHeader)->dwData = m_deadZones[axes[0]];
  }
  return DI_OK;
}

HRESULT Device::SetProperty(DIPROPID property, const DIPROPHEADER* pHeader) {
  auto [state, lock] = LockState();
  if (!pHeader || pHeader->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
  if (const HRESULT hr = Injected(state, Call::kSetProperty); hr != DI_OK) return hr;
  if (property == DIPROP_BUFFERSIZE) {
    if (pHeader->dwSize != sizeof(DIPROPDWORD) || pHeader->dwHow != DIPH_DEVICE || pHeader->dwObj != 0)
      return DIERR_INVALIDPARAM;
    // The buffer size is fixed while the device is held, so the limit cannot drop below the number
    // of events already queued. Range and dead zone have no such check and may change at any time.
    if (m_bAcquired) return DIERR_ACQUIRED;
    m_dwBufferSize = reinterpret_cast<const DIPROPDWORD*>(pHeader)->dwData;
    return DI_OK;
  }
  if (property != DIPROP_RANGE && property != DIPROP_DEADZONE) return DIERR_UNSUPPORTED;
  if (m_kind != Kind::kPad) return DIERR_UNSUPPORTED;
  const PhysPad* pPad = Pad(state);
  if (!pPad) return DIERR_UNPLUGGED;
  const size_t size = property == DIPROP_RANGE ? sizeof(DIPROPRANGE) : sizeof(DIPROPDWORD);
  if (pHeader->dwSize != size) return DIERR_INVALIDPARAM;
  const std::vector<uint32_t> axes = AxesOf(*pPad, *pHeader);
  if (axes.empty()) return DIERR_NOTFOUND;
  if (property == DIPROP_RANGE) {
    const auto* pRange = reinterpret_cast<const DIPROPRANGE*>(pHeader);
    // An empty or reversed range is rejected before any axis is touched, so a failed call leaves
    // all the ranges as they were.
    if (pRange->lMin >= pRange->lMax) return DIERR_INVALIDPARAM;
    for (uint32_t axis : axes) m_ranges[axis] = {pRange->lMin, pRange->lMax};
  } else {
    const uint32_t dwDead = reinterpret_cast<const DIPROPDWORD*>(pHeader)->dwData;
    if (dwDead > 10000) return DIERR_INVALIDPARAM;
    for (uint32_t axis : axes) m_deadZones[axis] = dwDead;
  }
  // A new scale is no movement: no events for it.
  for (uint32_t axis : axes) m_lastReported[axis] = Reported(*pPad, axis);
  return DI_OK;
}

HRESULT Device::Acquire() {
  auto [state, lock] = LockState();
  // The format must be set first. It decides the layout GetDeviceState fills in, and the read
  // calls refuse a device without one.
  if (m_dwFormat == 0) return DIERR_INVALIDPARAM;
  if (const HRESULT hr = Injected(state, Call::kAcquire); hr != DI_OK) return hr;
  const PhysPad* pPad = nullptr;
  if (m_kind == Kind::kPad) {
    pPad = Pad(state);
    if (!pPad || !pPad->bAttached) return DIERR_UNPLUGGED;
  }
  // A foreground device cannot be taken while the program is in the background. This is tested
  // before the already-acquired case, as are the pad and any injected failure.
  if (IsForeground() && !state.bForeground) return DIERR_OTHERAPPHASPRIO;
  if (m_bAcquired) return DI_NOEFFECT;
  m_bAcquired = true;
  m_bLost = false;
  // Events left from an earlier acquisition are discarded, so the program does not replay old
  // input after a loss. Until this point they stay queued but cannot be read.
  m_events.clear();
  m_bOverflow = false;
  // Takes the present positions as the baseline. Movement made while the device was not held shows
  // in the state but gives no catch-up events.
  if (pPad)
    for (uint32_t i = 0; i < pPad->desc.dwAxes; ++i) m_lastReported[i] = Reported(*pPad, i);
  return DI_OK;
}

HRESULT Device::Unacquire() {
  auto [state, lock] = LockState();
  if (!m_bAcquired) return DI_NOEFFECT;
  // Shares the path of a forced loss so that playing effects are halted too. It marks the device
  // as lost, which has to be undone afterwards.
  LoseAcquisition();
  m_bLost = false;  // given up, not taken away
  return DI_OK;
}

HRESULT Device::GetDeviceState(uint32_t cbData, void* pData) {
  auto [state, lock] = LockState();
  if (!pData || m_dwFormat == 0) return DIERR_INVALIDPARAM;
  const uint32_t dwSize = m_dwFormat == kFormatKeyboard ? 256u
                          : m_dwFormat == kFormatMouse  ? static_cast<uint32_t>(sizeof(DIMOUSESTATE))
                                                        : static_cast<uint32_t>(sizeof(DIJOYSTATE2));
  // The size must match exactly, because the branches below write a whole structure of the chosen
  // format into the caller's buffer.
  if (cbData != dwSize) return DIERR_INVALIDPARAM;
  if (const HRESULT hr = CheckReadable(state, Call::kGetDeviceState); hr != DI_OK) return hr;
  if (m_kind == Kind::kKeyboard) {
    auto* pKeys = static_cast<uint8_t*>(pData);
    for (int i = 0; i < 256; ++i) pKeys[i] = state.keys[i] ? 0x80 : 0;
  } else if (m_kind == Kind::kMouse) {
    std::memset(pData, 0, sizeof(DIMOUSESTATE));  // the mouse never moves here
  } else {
    const PhysPad* pPad = Pad(state);
    if (!pPad) return DIERR_INPUTLOST;
    DIJOYSTATE2 joy{};
    // Lists the fields in axis-number order, the same as kAxisOffsets, which is why Rz comes
    // before Ry and Rx. A different order here would make the state disagree with the buffered
    // events.
    int32_t* const axisFields[kMaxPadAxes] = {&joy.lX,  &joy.lY,  &joy.lZ,           &joy.lRz,
                                              &joy.lRy, &joy.lRx, &joy.rglSlider[0], &joy.rglSlider[1]};
    for (uint32_t i = 0; i < pPad->desc.dwAxes; ++i) *axisFields[i] = Reported(*pPad, i);
    // Hats the pad lacks must read as centred. Left at zero, they would look as if they were
    // pressed forward, since 0 is a valid direction.
    for (uint32_t i = 0; i < 4; ++i) joy.rgdwPOV[i] = i < pPad->desc.dwPOVs ? pPad->pov[i] : kPovCentred;
    for (uint32_t i = 0; i < pPad->desc.dwButtons; ++i) joy.rgbButtons[i] = pPad->buttons[i] ? 0x80 : 0;
    std::memcpy(pData, &joy, sizeof(joy));
  }
  return DI_OK;
}

HRESULT Device::GetDeviceData(uint32_t cbObjectData, DIDEVICEOBJECTDATA* rgdod, uint32_t* pdwInOut,
                              uint32_t dwFlags) {
  auto [state, lock] = LockState();
  if (!pdwInOut) return DIERR_INVALIDPARAM;
  // The requested count is saved and the output zeroed before the checks below, so a caller that
  // ignores the error sees no events instead of its own request.
  const uint32_t dwWanted = *pdwInOut;
  *pdwInOut = 0;
  if (cbObjectData != sizeof(DIDEVICEOBJECTDATA) || dwFlags != 0 || m_dwFormat == 0) return DIERR_INVALIDPARAM;
  if (const HRESULT hr = CheckReadable(state, Call::kGetDeviceData); hr != DI_OK) return hr;
  if (m_dwBufferSize == 0) return DIERR_NOTBUFFERED;
  const uint32_t n = std::min<uint32_t>(dwWanted, static_cast<uint32_t>(m_events.size()));
  for (uint32_t i = 0; i < n; ++i) {
    // With a null array the events are still removed and counted, which lets a program empty the
    // buffer without reading it.
    if (rgdod) rgdod[i] = m_events.front();
    m_events.pop_front();
  }
  *pdwInOut = n;
  // Overflow is a success code: the events returned are valid, and the flag is cleared so that one
  // loss is reported once.
  const HRESULT hr = m_bOverflow ? DI_BUFFEROVERFLOW : DI_OK;
  m_bOverflow = false;
  return hr;
}

HRESULT Device::SetDataFormat(const DIDATAFORMAT* pFormat) {
  auto [state, lock] = LockState();
  if (!pFormat || pFormat->dwSize != sizeof(DIDATAFORMAT)) return DIERR_INVALIDPARAM;
  if (m_bAcquired) return DIERR_ACQUIRED;
  if (const HRESULT hr = Injected(state, Call::kSetDataFormat); hr != DI_OK) return hr;
  const uint32_t dwWanted = m_kind == Kind::kKeyboard ? kFormatKeyboard
                            : m_kind == Kind::kMouse  ? kFormatMouse
                                                      : kFormatJoystick2;
  // The format has to suit the device: passing the mouse format to a keyboard fails and leaves the
  // earlier format in place.
  if (pFormat->dwKind != dwWanted) return DIERR_INVALIDPARAM;
  m_dwFormat = dwWanted;
  return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND hWnd, uint32_t dwFlags) {
  auto [state, lock] = LockState();
  if (const HRESULT hr = Injected(state, Call::kSetCooperativeLevel); hr != DI_OK) return hr;
  // Splits the flags into two independent choices. Exactly one of exclusive and non-exclusive and
  // one of foreground and background must be given, so naming neither or both of a pair is an
  // error.
  const uint32_t dwAccess = dwFlags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
  const uint32_t dwWhen = dwFlags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
  if (dwAccess == 0 || dwAccess == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE)) return DIERR_INVALIDPARAM;
  if (dwWhen == 0 || dwWhen == (DISCL_FOREGROUND | DISCL_BACKGROUND)) return DIERR_INVALIDPARAM;
  if ((dwFlags & ~(DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND | DISCL_NOWINKEY)) != 0)
    return DIERR_INVALIDPARAM;
  // Only a non-exclusive background device may do without a window.
  if (!hWnd && (dwFlags & (DISCL_EXCLUSIVE | DISCL_FOREGROUND)) != 0) return DIERR_INVALIDPARAM;
  // The system keeps the keyboard from being taken exclusively in the background.
  if (m_kind == Kind::kKeyboard && dwFlags == (DISCL_EXCLUSIVE | DISCL_BACKGROUND)) return DIERR_UNSUPPORTED;
  m_dwCoopLevel = dwFlags;
  m_hWnd = hWnd;
  return DI_OK;
}

HRESULT Device::GetDeviceInfo(DIDEVICEINSTANCEA* pInstance) {
  auto [state, lock] = LockState();
  if (!pInstance || pInstance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
  if (const HRESULT hr = Injected(state, Call::kGetDeviceInfo); hr != DI_OK) return hr;
  DIDEVICEINSTANCEA info{};
  info.dwSize = sizeof(info);
  if (m_kind == Kind::kKeyboard) {
    info.guidInstance = info.guidProduct = GUID_SysKeyboard;
    info.dwDevType = DI8DEVTYPE_KEYBOARD;
    std::snprintf(info.tszInstanceName, sizeof(info.tszInstanceName), "Keyboard");
    std::snprintf(info.tszProductName, sizeof(info.tszProductName), "Keyboard");
  } else if (m_kind == Kind::kMouse) {
    info.guidInstance = info.guidProduct = GUID_SysMouse;
    info.dwDevType = DI8DEVTYPE_MOUSE;
    std::snprintf(info.tszInstanceName, sizeof(info.tszInstanceName), "Mouse");
    std::snprintf(info.tszProductName, sizeof(info.tszProductName), "Mouse");
  } else {
    const PhysPad* pPad = Pad(state);
    if (!pPad) return DIERR_UNPLUGGED;
    info.guidInstance = pPad->instance;
    info.guidProduct = pPad->product;
    info.dwDevType = DI8DEVTYPE_GAMEPAD;
    // Instance and product name are both the pad's product name, cut to the field size by
    // snprintf, so two pads of the same name are told apart by guidInstance.
    std::snprintf(info.tszInstanceName, sizeof(info.tszInstanceName), "%s", pPad->desc.productName.c_str());
    std::snprintf(info.tszProductName, sizeof(info.tszProductName), "%s", pPad->desc.productName.c_str());
  }
  *pInstance = info;
  return DI_OK;
}

HRESULT Device::CreateEffect(const GUID& rguid, const DIEFFECT* pEffect, IDirectInputEffect** ppEffect,
                             void* pUnkOuter) {
  if (!ppEffect) return DIERR_INVALIDPARAM;
  *ppEffect = nullptr;
  if (pUnkOuter) return DIERR_INVALIDPARAM;
  auto [state, lock] = LockState();
  if (const HRESULT hr = Injected(state, Call::kCreateEffect); hr != DI_OK) return hr;
  if (m_kind != Kind::kPad) return DIERR_UNSUPPORTED;
  const PhysPad* pPad = Pad(state);
  if (!pPad) return DIERR_UNPLUGGED;
  if (!pPad->bEffects || !(rguid == GUID_ConstantForce)) return DIERR_DEVICENOTREG;
  // The constructor adds a reference to this device, which the failure path below has to take
  // back.
  auto* pNew = new Effect(this);
  HRESULT hr = DI_OK;
  // Without parameters the effect is created empty and cannot start until SetParameters has
  // supplied its axes and force.
  if (pEffect) {
    hr = pNew->Apply(*pPad, pEffect, DIEP_ALLPARAMS);
    if (DiFailed(hr)) {
      // Not yet visible to anyone: undo by hand (Release would take the lock we hold).
      m_nRefs--;
      delete pNew;
      return hr;
    }
    if (!IsExclusivelyAcquired()) {
      // This is a success code: the effect exists and is returned, but it was not downloaded
      // because the device is not held exclusively.
      hr = DI_DOWNLOADSKIPPED;
    } else if (pNew->IsComplete()) {
      pNew->m_bDownloaded = true;
    }
  }
  m_effects.push_back(pNew);
  pNew->Record(state, EffectCall::kCreate, pEffect ? DIEP_ALLPARAMS : 0, 0, hr);
  *ppEffect = pNew;
  return hr;
}

HRESULT Device::Poll() {
  auto [state, lock] = LockState();
  if (const HRESULT hr = CheckReadable(state, Call::kPoll); hr != DI_OK) return hr;
  // Keyboard and mouse need no polling and answer DI_NOEFFECT, which is still a success. The
  // readable check runs first, so a poll can be the call that reports a lost acquisition.
  return m_kind == Kind::kPad ? DI_OK : DI_NOEFFECT;
}

bool Device::AnyEffectPlaying() const {
  for (const Effect* pEffect : m_effects)
    if (pEffect->IsPlaying()) return true;
  return false;
}

// --- Effect ---------------------------------------------------------------------------

HRESULT Effect::Apply(const PhysPad& pad, const DIEFFECT* pEffect, uint32_t dwFlags) {
  if (!pEffect || pEffect->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
  // Works on copies of the axes while checking, so a description rejected further down leaves the
  // effect unchanged. Fields whose DIEP flag is missing keep their old values.
  uint32_t cAxes = m_cAxes;
  uint32_t rgdwAxes[2] = {m_rgdwAxes[0], m_rgdwAxes[1]};
  if (dwFlags & DIEP_AXES) {
    if (pEffect->cAxes == 0 || pEffect->cAxes > 2 || !pEffect->rgdwAxes) return DIERR_INVALIDPARAM;
    for (uint32_t i = 0; i < pEffect->cAxes; ++i) {
      int axis = -1;
      if (pEffect->dwFlags & DIEFF_OBJECTOFFSETS) {
        axis = AxisByOffset(pEffect->rgdwAxes[i]);
      } else if (pEffect->dwFlags & DIEFF_OBJECTIDS) {
        if (pEffect->rgdwAxes[i] & DIDFT_ABSAXIS) axis = static_cast<int>(DIDFT_GETINSTANCE(pEffect->rgdwAxes[i]));
      }
      // Catches axes the pad lacks as well as descriptions with neither kind of addressing, since
      // axis then stays -1.
      if (axis < 0 || static_cast<uint32_t>(axis) >= pad.desc.dwAxes) return DIERR_INVALIDPARAM;
      // Stored as offsets whichever way they were named, so the log shows the same values for axes
      // given by id and by offset.
      rgdwAxes[i] = kAxisOffsets[axis];
    }
    cAxes = pEffect->cAxes;
  }
  if (dwFlags & DIEP_DIRECTION) {
    // Directions need axes, either from this call or from an earlier one, and their count must
    // agree. A two-axis effect cannot be given a single direction value.
    if (cAxes == 0 || pEffect->cAxes != cAxes || !pEffect->rglDirection) return DIERR_INVALIDPARAM;
    if ((pEffect->dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL)) != DIEFF_CARTESIAN)
      return DIERR_UNSUPPORTED;
  }
  if ((dwFlags & DIEP_GAIN) && pEffect->dwGain > DI_FFNOMINALMAX) return DIERR_INVALIDPARAM;
  // A trigger must be one of the pad's own buttons: with 10 buttons the accepted offsets run from
  // that of button 0 to that of button 9.
  if ((dwFlags & DIEP_TRIGGERBUTTON) && pEffect->dwTriggerButton != DIEB_NOTRIGGER &&
      (pEffect->dwTriggerButton < DIJOFS_BUTTON0 ||
       pEffect->dwTriggerButton >= DIJOFS_BUTTON(pad.desc.dwButtons)))
    return DIERR_INVALIDPARAM;
  if ((dwFlags & DIEP_ENVELOPE) && pEffect->lpEnvelope) return DIERR_UNSUPPORTED;
  if (dwFlags & DIEP_TYPESPECIFICPARAMS) {
    if (pEffect->cbTypeSpecificParams != sizeof(DICONSTANTFORCE) || !pEffect->lpvTypeSpecificParams)
      return DIERR_INVALIDPARAM;
  }
  // Valid: apply.
  m_cAxes = cAxes;
  m_rgdwAxes[0] = rgdwAxes[0];
  m_rgdwAxes[1] = rgdwAxes[1];
  if (dwFlags & DIEP_DIRECTION)
    for (uint32_t i = 0; i < cAxes; ++i) m_rglDirection[i] = pEffect->rglDirection[i];
  if (dwFlags & DIEP_DURATION) m_dwDuration = pEffect->dwDuration;
  if (dwFlags & DIEP_GAIN) m_dwGain = pEffect->dwGain;
  if (dwFlags & DIEP_TRIGGERBUTTON) m_dwTriggerButton = pEffect->dwTriggerButton;
  if (dwFlags & DIEP_TYPESPECIFICPARAMS) {
    DICONSTANTFORCE force{};
    // Copied by value, so the caller may free or reuse its parameter block as soon as the call
    // returns.
    std::memcpy(&force, pEffect->lpvTypeSpecificParams, sizeof(force));
    m_lMagnitude = force.lMagnitude;
    m_bTypeParams = true;
  }
  return DI_OK;
}

// Logs the call with the parameters as they stand after it, so callers change the effect first and
// record last. Failed calls are logged too, except a creation that failed, which leaves no effect
// to record.
void Effect::Record(State& state, EffectCall call, uint32_t dwFlags, uint32_t dwIterations, HRESULT hr) const {
  EffectRecord record;
  record.pad = m_pDevice->ScriptId(state);
  record.call = call;
  record.dwFlags = dwFlags;
  record.dwIterations = dwIterations;
  record.hr = hr;
  record.dwDuration = m_dwDuration;
  record.dwGain = m_dwGain;
  record.dwTriggerButton = m_dwTriggerButton;
  record.cAxes = m_cAxes;
  for (int i = 0; i < 2; ++i) {
    record.rgdwAxes[i] = m_rgdwAxes[i];
    record.rglDirection[i] = m_rglDirection[i];
  }
  record.lMagnitude = m_lMagnitude;
  state.effectLog.push_back(record);
  // Create and download do not change what the motors do. Other successful calls queue the current
  // state, which is how a gain changed during play reaches the hardware. A release queues a stop
  // whatever the playing flag says.
  if (DiSucceeded(hr) && call != EffectCall::kCreate && call != EffectCall::kDownload)
    QueueRumble(state, call != EffectCall::kRelease && m_bPlaying);
}

void Effect::QueueRumble(State& state, bool bPlaying) const {
  input_detail::SRumble rumble;
  rumble.pad = m_pDevice->ScriptId(state);
  // Without a pad index there is no hardware to address, as when Reset has removed the pad from
  // under a living effect.
  if (rumble.pad < 0) return;
  rumble.bPlaying = bPlaying;
  if (bPlaying) {
    // The force's size after the gain; its direction shares it out between the two
    // motors (X the first, Y the second), the stronger one at the full size.
    const double size = std::min(1.0, std::fabs(static_cast<double>(m_lMagnitude)) / DI_FFNOMINALMAX) *
                        (static_cast<double>(m_dwGain) / DI_FFNOMINALMAX);
    // Only the ratio of the directions matters. Magnitude 5000 with gain 8000 gives size 0.4;
    // directions 3 and 4 then give 0.3 on the first motor and 0.4 on the second. With all
    // directions zero, both motors get the full size.
    const double dx = m_cAxes > 0 ? std::fabs(static_cast<double>(m_rglDirection[0])) : 0.0;
    const double dy = m_cAxes > 1 ? std::fabs(static_cast<double>(m_rglDirection[1])) : 0.0;
    const double top = std::max(dx, dy);
    rumble.dLow = top > 0.0 ? size * dx / top : size;
    rumble.dHigh = top > 0.0 ? size * dy / top : size;
    if (m_dwDuration == INFINITE_DURATION || m_dwIterations == 0xFFFFFFFFu) {
      rumble.dwDurationMs = input_detail::kRumbleForever;
    } else {
      // Microseconds become milliseconds across all iterations: 500000 with 3 iterations gives
      // 1500. The cap keeps the result within 32 bits, where the conversion from double would
      // otherwise be undefined.
      const double ms = static_cast<double>(m_dwDuration) / 1000.0 * m_dwIterations;
      rumble.dwDurationMs = static_cast<uint32_t>(std::min(ms, 4.0e9));
    }
  }
  state.rumbles.push_back(rumble);
}

void Effect::FinalRelease() {
  {
    auto [state, lock] = LockState();
    // Recorded while m_pDevice is still referenced, because Record asks the device for its script
    // id.
    Record(state, EffectCall::kRelease, 0, 0, DI_OK);
    m_pDevice->RemoveEffect(this);
  }
  // Must come after the lock is released: if this is the last reference, Device::FinalRelease
  // takes the same lock and would hang.
  m_pDevice->Release();
  delete this;
}

HRESULT Effect::SetParameters(const DIEFFECT* pEffect, uint32_t dwFlags) {
  auto [state, lock] = LockState();
  const int padIndex = PadIndex(state, m_pDevice->PadSerial());
  HRESULT hr = DI_OK;
  if (padIndex < 0) {
    hr = DIERR_UNPLUGGED;
  } else if ((dwFlags & ~(DIEP_ALLPARAMS | DIEP_START | DIEP_NORESTART | DIEP_NODOWNLOAD)) != 0) {
    hr = DIERR_INVALIDPARAM;
  } else {
    // Parameters are applied before the device state is examined. If a requested start then fails
    // because the device is not held exclusively, the new parameters remain.
    hr = Apply(state.pads[static_cast<size_t>(padIndex)], pEffect, dwFlags & DIEP_ALLPARAMS);
  }
  if (DiSucceeded(hr)) {
    // Skipping the download takes precedence over a start flag given with it, so such a call
    // stores the parameters and starts nothing.
    if (dwFlags & DIEP_NODOWNLOAD) {
      hr = DI_DOWNLOADSKIPPED;
    } else if (!m_pDevice->IsExclusivelyAcquired()) {
      hr = (dwFlags & DIEP_START) ? DIERR_NOTEXCLUSIVEACQUIRED : DI_DOWNLOADSKIPPED;
    } else if (dwFlags & DIEP_START) {
      // A start made through SetParameters runs one iteration; for more, the program has to call
      // Start.
      hr = IsComplete() ? (Begin(1), DI_OK) : DIERR_INCOMPLETEEFFECT;
    } else if (IsComplete()) {
      m_bDownloaded = true;
    }
  }
  Record(state, EffectCall::kSetParameters, dwFlags, 0, hr);
  return hr;
}

HRESULT Effect::Start(uint32_t dwIterations, uint32_t dwFlags) {
  auto [state, lock] = LockState();
  HRESULT hr = DI_OK;
  // Zero iterations is an error, not a way to stop. The arguments are checked before the device,
  // so a bad call gets the same answer in any acquisition state.
  if ((dwFlags & ~(DIES_SOLO | DIES_NODOWNLOAD)) != 0 || dwIterations == 0) {
    hr = DIERR_INVALIDPARAM;
  } else if (!m_pDevice->IsExclusivelyAcquired()) {
    hr = DIERR_NOTEXCLUSIVEACQUIRED;
  } else if (!IsComplete()) {
    hr = DIERR_INCOMPLETEEFFECT;
  } else {
    Begin(dwIterations);
  }
  Record(state, EffectCall::kStart, dwFlags, dwIterations, hr);
  return hr;
}

HRESULT Effect::Stop() {
  auto [state, lock] = LockState();
  HRESULT hr = DI_OK;
  if (!m_pDevice->IsExclusivelyAcquired())
    hr = DIERR_NOTEXCLUSIVEACQUIRED;
  else
    m_bPlaying = false;
  Record(state, EffectCall::kStop, 0, 0, hr);
  return hr;
}

HRESULT Effect::Download() {
  auto [state, lock] = LockState();
  HRESULT hr = DI_OK;
  if (!m_pDevice->IsExclusivelyAcquired())
    hr = DIERR_NOTEXCLUSIVEACQUIRED;
  else if (!IsComplete())
    hr = DIERR_INCOMPLETEEFFECT;
  else
    m_bDownloaded = true;
  Record(state, EffectCall::kDownload, 0, 0, hr);
  return hr;
}

HRESULT Effect::Unload() {
  auto [state, lock] = LockState();
  // Needs no exclusive acquisition, unlike Stop and Download. Record follows with the playing flag
  // already down, so a stop is queued even for an effect that was idle.
  Halt(state);
  Record(state, EffectCall::kUnload, 0, 0, DI_OK);
  return DI_OK;
}

// --- the input object --------------------------------------------------------------

class InputObject final : public RefCounted<IDirectInput8A> {
 public:
  void FinalRelease() override {
    {
      auto [state, lock] = LockState();
      state.inputObjects--;
    }
    delete this;
  }

  HRESULT CreateDevice(const GUID& rguid, IDirectInputDevice8A** ppDevice, void* pUnkOuter) override {
    if (!ppDevice) return DIERR_INVALIDPARAM;
    *ppDevice = nullptr;
    if (pUnkOuter) return DIERR_INVALIDPARAM;
    auto [state, lock] = LockState();
    Kind kind = Kind::kPad;
    DeviceId id = kKeyboard;
    uint32_t serial = 0;
    if (rguid == GUID_SysKeyboard) {
      kind = Kind::kKeyboard;
    } else if (rguid == GUID_SysMouse) {
      kind = Kind::kMouse;
      id = kMouse;
    } else {
      // A placeholder for no match, told apart from the pads by being negative, since pad ids are
      // list indexes from 0.
      id = -3;
      for (size_t i = 0; i < state.pads.size(); ++i) {
        // Only an attached pad can be opened, although a device opened earlier survives a detach.
        // The serial is stored in the device, while the index serves the failure lookup and the
        // creation count.
        if (state.pads[i].bAttached && state.pads[i].instance == rguid) {
          id = static_cast<DeviceId>(i);
          serial = state.pads[i].serial;
        }
      }
      if (id == -3) return DIERR_DEVICENOTREG;
    }
    if (const HRESULT hr = InjectedFailure(state, id, Call::kCreateDevice); hr != DI_OK) return hr;
    auto* pDevice = new Device(kind, serial);
    state.devices.push_back(pDevice);
    state.created[id]++;
    *ppDevice = pDevice;
    return DI_OK;
  }

  HRESULT EnumDevices(uint32_t dwDevType, LPDIENUMDEVICESCALLBACKA pCallback, void* pvRef,
                      uint32_t dwFlags) override {
    if (!pCallback || dwDevType > DI8DEVCLASS_GAMECTRL ||
        (dwFlags & ~(DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK)) != 0)
      return DIERR_INVALIDPARAM;
    // A snapshot filled under the lock. Pads attached or detached during the callbacks do not
    // alter the enumeration in progress.
    std::vector<DIDEVICEINSTANCEA> found;
    {
      auto [state, lock] = LockState();
      const bool bForce = (dwFlags & DIEDFL_FORCEFEEDBACK) != 0;
      auto add = [&](const GUID& instance, const GUID& product, uint32_t dwType, const std::string& name) {
        DIDEVICEINSTANCEA info{};
        info.dwSize = sizeof(info);
        info.guidInstance = instance;
        info.guidProduct = product;
        info.dwDevType = dwType;
        std::snprintf(info.tszInstanceName, sizeof(info.tszInstanceName), "%s", name.c_str());
        std::snprintf(info.tszProductName, sizeof(info.tszProductName), "%s", name.c_str());
        found.push_back(info);
      };
      if (!bForce && (dwDevType == DI8DEVCLASS_ALL || dwDevType == DI8DEVCLASS_KEYBOARD))
        add(GUID_SysKeyboard, GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, "Keyboard");
      if (!bForce && (dwDevType == DI8DEVCLASS_ALL || dwDevType == DI8DEVCLASS_POINTER))
        add(GUID_SysMouse, GUID_SysMouse, DI8DEVTYPE_MOUSE, "Mouse");
      if (dwDevType == DI8DEVCLASS_ALL || dwDevType == DI8DEVCLASS_GAMECTRL) {
        for (const PhysPad& pad : state.pads) {
          // Detached pads are skipped with or without DIEDFL_ATTACHEDONLY. Asking for force
          // feedback leaves just the pads that have effects, as keyboard and mouse were excluded
          // above.
          if (!pad.bAttached || (bForce && !pad.bEffects)) continue;
          add(pad.instance, pad.product, DI8DEVTYPE_GAMEPAD, pad.desc.productName);
        }
      }
    }
    // Without the lock: the callback creates devices.
    for (const DIDEVICEINSTANCEA& info : found)
      if (pCallback(&info, pvRef) == DIENUM_STOP) break;
    return DI_OK;
  }

 private:
  ~InputObject() override = default;
};

// Every live device of the script's device id, in creation order.
template <typename Fn>
void ForDevices(State& state, DeviceId id, Fn&& fn) {
  // Several devices may share an id, and each gets its own copy of an event. The callback runs
  // under the lock while the list is being walked, so it must neither lock again nor add or remove
  // devices.
  for (Device* pDevice : state.devices)
    if (pDevice->ScriptId(state) == id) fn(*pDevice);
}

// Walks backwards so that tests asking about a device see the newest one, even while an older one
// for the same hardware is still referenced.
Device* LatestDevice(State& state, DeviceId id) {
  for (auto it = state.devices.rbegin(); it != state.devices.rend(); ++it)
    if ((*it)->ScriptId(state) == id) return *it;
  return nullptr;
}

PhysPad& ScriptPad(State& state, DeviceId pad) {
  if (pad < 0 || static_cast<size_t>(pad) >= state.pads.size()) ScriptFault("no such controller");
  return state.pads[static_cast<size_t>(pad)];
}

uint32_t HashName(const std::string& name) {
  // The 32-bit FNV-1a hash, relying on unsigned wrap-around. It is the same on each run and
  // platform, unlike std::hash, so product GUIDs stay stable.
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return hash;
}

}  // namespace

HRESULT DirectInput8Create(HINSTANCE /*hInstance*/, uint32_t dwVersion, const GUID& riid, void** ppvOut,
                           void* pUnkOuter) {
  if (!ppvOut) return DIERR_INVALIDPARAM;
  *ppvOut = nullptr;
  if (pUnkOuter) return DIERR_INVALIDPARAM;
  if (dwVersion != DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (!(riid == IID_IDirectInput8A)) return DIERR_NOINTERFACE;
  auto [state, lock] = LockState();
  if (state.createInputFailure != DI_OK) return state.createInputFailure;
  state.inputObjects++;
  *ppvOut = static_cast<IDirectInput8A*>(new InputObject);
  return DI_OK;
}

// --- the script ---------------------------------------------------------------------

namespace input {

InputScript& Script() {
  static InputScript script;
  return script;
}

void InputScript::Reset() {
  auto [state, lock] = LockState();
  std::fill(std::begin(state.keys), std::end(state.keys), false);
  // Cleared before the devices lose their acquisition: their effects then find no pad index and
  // queue no rumble. The device objects belong to the program and live on, unable to find a pad
  // again.
  state.pads.clear();
  for (Device* pDevice : state.devices)
    if (pDevice->GetKind() == Kind::kPad) pDevice->LoseAcquisition();
  state.bForeground = true;
  state.createInputFailure = DI_OK;
  state.failures.clear();
  state.effectLog.clear();
  state.created.clear();
  state.rumbles.clear();
  ++state.resets;
}

uint32_t InputScript::ResetCount() const {
  auto [state, lock] = LockState();
  return state.resets;
}

void InputScript::PressKey(uint8_t scanCode) {
  LockedState locked = LockState();  // lambdas below capture the state
  State& state = locked.state;
  // A key already down gives no second event, so there is no key repeat; the matching test in
  // ReleaseKey likewise ignores a key that is up.
  if (state.keys[scanCode]) return;
  state.keys[scanCode] = true;
  ForDevices(state, kKeyboard, [&](Device& device) { device.PushEvent(state, scanCode, 0x80); });
}

void InputScript::ReleaseKey(uint8_t scanCode) {
  LockedState locked = LockState();  // lambdas below capture the state
  State& state = locked.state;
  if (!state.keys[scanCode]) return;
  state.keys[scanCode] = false;
  ForDevices(state, kKeyboard, [&](Device& device) { device.PushEvent(state, scanCode, 0); });
}

bool InputScript::IsKeyDown(uint8_t scanCode) const {
  auto [state, lock] = LockState();
  return state.keys[scanCode];
}

DeviceId InputScript::AttachPad(const PadDesc& desc, bool bEffects) {
  // These limits match the arrays in PhysPad and DIJOYSTATE2, which later loops index by the pad's
  // counts without checking again.
  if (desc.dwAxes > kMaxPadAxes || desc.dwButtons > 128 || desc.dwPOVs > 4 || desc.dwActuatorAxes > desc.dwAxes)
    ScriptFault("controller with more objects than a device state holds");
  auto [state, lock] = LockState();
  PhysPad pad;
  pad.serial = state.nextSerial++;
  pad.desc = desc;
  pad.bEffects = bEffects;
  // Deterministic ids: the instance from the attach order of this run, the product
  // from the name.
  const uint32_t order = static_cast<uint32_t>(state.pads.size()) + 1;
  // Built from the place in the list, so a script that attaches the same pads in the same order
  // after a Reset sees the same instance GUIDs, though the serials differ.
  pad.instance = {0x6A0D0000u + order, 0x5A31, 0x11E0, {0x80, 0x01, 0, 0, 0, 0, 0, static_cast<uint8_t>(order)}};
  // Pads with equal names share a product GUID, as two units of one model would.
  pad.product = {HashName(desc.productName), 0x0000, 0x0000, {0, 0, 0, 0, 'P', 'I', 'D', 'V'}};
  state.pads.push_back(pad);
  return static_cast<DeviceId>(state.pads.size() - 1);
}

DeviceId InputScript::AttachPad(const std::string& productName, uint32_t dwAxes, uint32_t dwButtons,
                                uint32_t dwPOVs, bool bEffects, uint32_t dwActuatorAxes) {
  PadDesc desc;
  desc.productName = productName;
  desc.dwAxes = dwAxes;
  desc.dwButtons = dwButtons;
  desc.dwPOVs = dwPOVs;
  desc.dwActuatorAxes = dwActuatorAxes;
  return AttachPad(desc, bEffects);
}

void InputScript::DetachPad(DeviceId pad) {
  auto [state, lock] = LockState();
  ScriptPad(state, pad).bAttached = false;
  // Losing the acquisition also halts the pad's effects. The pad is still in the list at this
  // point, so their stops are queued under its id.
  ForDevices(state, pad, [](Device& device) { device.LoseAcquisition(); });
}

void InputScript::ReattachPad(DeviceId pad) {
  auto [state, lock] = LockState();
  PhysPad& phys = ScriptPad(state, pad);
  // Attaching a pad that is already present must not reset it, or held buttons would go up without
  // any event. After a real return the program has to call Acquire again.
  if (phys.bAttached) return;
  phys.bAttached = true;
  // It comes back at rest: what it reported before it went is gone.
  std::fill(std::begin(phys.position), std::end(phys.position), 0.0);
  std::fill(std::begin(phys.buttons), std::end(phys.buttons), false);
  std::fill(std::begin(phys.pov), std::end(phys.pov), kPovCentred);
}

void InputScript::SetAxis(DeviceId pad, uint32_t axis, double position) {
  LockedState locked = LockState();  // lambdas below capture the state
  State& state = locked.state;
  PhysPad& phys = ScriptPad(state, pad);
  if (axis >= phys.desc.dwAxes) ScriptFault("no such axis");
  if (!phys.bAttached) return;
  // NaN is handled apart because std::clamp would let it through, and rounding it to an integer in
  // Reported has no defined result.
  phys.position[axis] = std::isnan(position) ? 0.0 : std::clamp(position, -1.0, 1.0);
  ForDevices(state, pad, [&](Device& device) { device.NoteAxes(state, phys); });
}

void InputScript::SetButton(DeviceId pad, uint32_t button, bool bDown) {
  LockedState locked = LockState();  // lambdas below capture the state
  State& state = locked.state;
  PhysPad& phys = ScriptPad(state, pad);
  if (button >= phys.desc.dwButtons) ScriptFault("no such button");
  // Input to a detached pad is ignored instead of being treated as a script error, and an
  // unchanged button gives no event.
  if (!phys.bAttached || phys.buttons[button] == bDown) return;
  phys.buttons[button] = bDown;
  ForDevices(state, pad, [&](Device& device) { device.PushEvent(state, DIJOFS_BUTTON(button), bDown ? 0x80 : 0); });
}

void InputScript::SetHat(DeviceId pad, uint32_t hat, uint32_t position) {
  LockedState locked = LockState();  // lambdas below capture the state
  State& state = locked.state;
  PhysPad& phys = ScriptPad(state, pad);
  if (hat >= phys.desc.dwPOVs) ScriptFault("no such hat");
  // Directions are hundredths of a degree, so 9000 is right and 35999 is the last value before a
  // full turn. The centred value lies outside that range and is accepted separately.
  if (position != kPovCentred && position >= 36000) ScriptFault("hat position beyond 35999");
  if (!phys.bAttached || phys.pov[hat] == position) return;
  phys.pov[hat] = position;
  ForDevices(state, pad, [&](Device& device) { device.PushEvent(state, DIJOFS_POV(hat), position); });
}

GUID InputScript::PadInstance(DeviceId pad) const {
  auto [state, lock] = LockState();
  return ScriptPad(state, pad).instance;
}

void InputScript::LoseInput() {
  auto [state, lock] = LockState();
  // Focus is left as it was, so the program can acquire its devices again at once. This differs
  // from SetForeground(false), which blocks foreground devices until focus returns.
  for (Device* pDevice : state.devices) pDevice->LoseAcquisition();
}

void InputScript::SetForeground(bool bForeground) {
  auto [state, lock] = LockState();
  state.bForeground = bForeground;
  // Devices opened for background use keep working. Regaining focus gives nothing back by itself;
  // it only lets Acquire succeed again.
  if (!bForeground)
    for (Device* pDevice : state.devices)
      if (pDevice->IsForeground()) pDevice->LoseAcquisition();
}

void InputScript::FailCall(DeviceId device, Call call, HRESULT hr) {
  auto [state, lock] = LockState();
  // DI_OK removes the injection. A failure may be set for a pad index before a pad is attached
  // there, which makes it possible to fail the very first call.
  if (hr == DI_OK)
    state.failures.erase({device, call});
  else
    state.failures[{device, call}] = hr;
}

void InputScript::FailCreateInput(HRESULT hr) {
  auto [state, lock] = LockState();
  state.createInputFailure = hr;
}

bool InputScript::IsAcquired(DeviceId device) const {
  auto [state, lock] = LockState();
  const Device* pDevice = LatestDevice(state, device);
  return pDevice && pDevice->IsAcquired();
}

uint32_t InputScript::CooperativeLevel(DeviceId device) const {
  auto [state, lock] = LockState();
  const Device* pDevice = LatestDevice(state, device);
  return pDevice ? pDevice->CoopLevel() : 0;
}

HWND InputScript::CooperativeWindow(DeviceId device) const {
  auto [state, lock] = LockState();
  const Device* pDevice = LatestDevice(state, device);
  return pDevice ? pDevice->CoopWindow() : nullptr;
}

uint32_t InputScript::BufferSize(DeviceId device) const {
  auto [state, lock] = LockState();
  const Device* pDevice = LatestDevice(state, device);
  return pDevice ? pDevice->BufferSizeLocked() : 0;
}

DIPROPRANGE InputScript::AxisRange(DeviceId pad, uint32_t axis) const {
  auto [state, lock] = LockState();
  const Device* pDevice = LatestDevice(state, pad);
  // Checked against the table size, not the pad's own axis count, so an axis the pad lacks returns
  // its default range here.
  if (!pDevice || axis >= kMaxPadAxes) ScriptFault("no device for that controller axis");
  return pDevice->RangeOf(axis);
}

uint32_t InputScript::AxisDeadZone(DeviceId pad, uint32_t axis) const {
  auto [state, lock] = LockState();
  const Device* pDevice = LatestDevice(state, pad);
  if (!pDevice || axis >= kMaxPadAxes) ScriptFault("no device for that controller axis");
  return pDevice->DeadZoneOf(axis);
}

uint32_t InputScript::DevicesCreated(DeviceId device) const {
  auto [state, lock] = LockState();
  // Counts successful creations since the last Reset, including devices released since; a creation
  // that failed by injection is not counted.
  auto it = state.created.find(device);
  return it == state.created.end() ? 0 : it->second;
}

uint32_t InputScript::InputObjectsAlive() const {
  auto [state, lock] = LockState();
  return state.inputObjects;
}

std::vector<EffectRecord> InputScript::EffectLog() const {
  auto [state, lock] = LockState();
  // Returns a copy made under the lock, so the caller can walk it while the program goes on adding
  // entries.
  return state.effectLog;
}

void InputScript::ClearEffectLog() {
  auto [state, lock] = LockState();
  state.effectLog.clear();
}

bool InputScript::IsEffectPlaying(DeviceId pad) const {
  auto [state, lock] = LockState();
  bool bPlaying = false;
  // True if an effect on at least one of the pad's devices is still running, including older
  // devices that LatestDevice would pass over.
  ForDevices(state, pad, [&](Device& device) { bPlaying = bPlaying || device.AnyEffectPlaying(); });
  return bPlaying;
}

}  // namespace input

namespace input_detail {

std::vector<SRumble> TakeRumbles() {
  auto [state, lock] = LockState();
  std::vector<SRumble> rumbles;
  // Swapping empties the queue in the same locked step, so each change is handed over once and one
  // queued just afterwards waits for the next call.
  rumbles.swap(state.rumbles);
  return rumbles;
}

}  // namespace input_detail
}  // namespace plat
