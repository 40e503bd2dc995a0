/*
 * Runs one stream from requests that callers leave in a one-slot mailbox. Deliver stores a request
 * and signals the driver thread, which carries it out, reacts to state messages from the streaming
 * buffer and steps the fades. Data flows from the loader through the spooler to the streaming
 * buffer, so a play starts them in that order and a stop ends them in reverse. The driver's lock
 * guards the mailbox, the state words and the stream details; it is taken before the streaming
 * buffer's lock and released around opening, starting and stopping. A private method that may stop
 * or start the stream therefore gives up the lock for a while, and its caller must not rely on
 * state read earlier.
 */
#include "engine/sound/streams/xol_str_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/streams/xol_str_file.h"
#include "platform/window.h"

using plat::HRESULT;

namespace {

constexpr uint32_t kDriverStackSize = 64 * 1024;
constexpr uint32_t kDriverFadeStepMs = 30;
// Equals -100 dB, the point where the volume formula reaches -10000 hundredths of a decibel; it
// also serves to tell a finished fade-out from a finished fade-in.
constexpr float kDriverSilentLevel = 0.00001f;

bool IsLegalStreamFadeTime(uint32_t dwFadeTime) { return dwFadeTime <= kXolMaxFadeTime; }

// Lives on Open's stack, so the thread has to copy it before it signals hReady.
struct SDriverStart {
  XolStrDriver* pDriver;
  plat::HANDLE hReady;
};

}  // namespace

XolStrDriver::XolStrDriver() { plat::InitializeCriticalSection(&m_Lock); }

XolStrDriver::~XolStrDriver() {
  Close();
  plat::DeleteCriticalSection(&m_Lock);
}

bool XolStrDriver::IsOpen() {
  Lock();
  const bool bOpen = m_pDS != nullptr;
  Unlock();
  return bOpen;
}

// Closes whatever was open first, and each failure after that goes through Close, which copes with
// a half-built driver.
int32_t XolStrDriver::Open(XolDeviceCore* pDevice, const XolStrCreateParam& param) {
  Close();
  if (!pDevice) return XOL_ERR_CREATE;
  m_pDevice = pDevice;
  m_dwState = 0;
  m_dwStartPending = 0;
  uint32_t dwOptions = 0;
  if (XolDeviceGet3DAlgorithm(pDevice, &m_Algorithm3D) != XOL_OK ||
      XolDeviceGetBufferOptions(pDevice, &dwOptions) != XOL_OK) {
    Close();
    return XOL_ERR_CREATE;
  }
  m_dwCreateFlags = plat::DSBCAPS_GLOBALFOCUS | plat::DSBCAPS_CTRLPAN | plat::DSBCAPS_CTRLFREQUENCY;
  if (dwOptions & XOL_BUFOPT_2D_SOFTWARE) m_dwCreateFlags |= plat::DSBCAPS_LOCSOFTWARE;
  for (XolInterpolator* p : {&m_StreamVolume, &m_PlayFade, &m_PlayVolume, &m_Pitch}) {
    *p = XolInterpolator{};
    p->Set(1.0f);
  }
  m_Pitch.Set(0.0f);  // octaves: 0 is the stream's own rate
  m_hRequestEvent = plat::CreateEvent(false, false);
  if (!m_hRequestEvent) {
    Close();
    return XOL_ERR_CREATE;
  }
  // The thread makes its message queue before Open returns, so that a Close right
  // after this Open finds it and its quit message is never lost.
  SDriverStart start{this, plat::CreateEvent(true, false)};
  if (!start.hReady) {
    Close();
    return XOL_ERR_CREATE;
  }
  m_bQuit = false;
  m_hThread = plat::CreateThread(kDriverStackSize, &ThreadMain, &start, 0, &m_dwThreadId);
  if (!m_hThread) {
    plat::CloseHandle(start.hReady);
    Close();
    return XOL_ERR_CREATE;
  }
  plat::SetThreadPriority(m_hThread, plat::THREAD_PRIORITY_ABOVE_NORMAL);
  plat::WaitForSingleObject(start.hReady, plat::INFINITE);
  plat::CloseHandle(start.hReady);

  // This reference belongs to the driver: it is released on failure, else kept in m_pDS until
  // Close.
  plat::IDirectSound8* pDS = XolDeviceGetDirectSound(pDevice);
  if (plat::FAILED(m_Spooler.SetBuffer(param.pRing, param.dwRingSize)) || !pDS ||
      plat::FAILED(m_Stream.Init(pDS, param.dwNotifyCount))) {
    if (pDS) pDS->Release();
    Close();
    return XOL_ERR_CREATE;
  }
  m_Stream.SetStateCallback(&OnStreamState, this);
  Lock();
  // Set last, because a non-null m_pDS is what makes IsOpen, Deliver and GetInfo treat the driver
  // as open.
  m_pDS = pDS;
  Unlock();
  return XOL_OK;
}

// The driver thread goes first because it uses the stream, the spooler and the loader; these then
// follow from the consumer back to the source. The handle checks let it run on a driver that is
// closed or only partly opened.
void XolStrDriver::Close() {
  if (m_hThread) {
    Lock();
    plat::PostThreadMessageA(m_dwThreadId, plat::WM_QUIT, 0, 0);
    Unlock();
    // Waits without the lock, which the thread needs to take the quit message and leave.
    plat::WaitForSingleObject(m_hThread, plat::INFINITE);
    plat::CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
  }
  m_Stream.ReleaseDirectSound();
  m_Spooler.ForgetBuffer();
  m_Loader.Close();
  Lock();
  // A request can still arrive after the thread's last pass, since m_pDS is set until now.
  // Emptying the mailbox and clearing m_pDS under one lock gives back its file and lets no other
  // request in.
  ReleaseMailbox();
  m_StreamInfo = {};
  m_dwSampleRate = 0;
  if (m_pDS) m_pDS->Release();
  m_pDS = nullptr;
  m_dwState = 0;
  m_dwStartPending = 0;
  Unlock();
  if (m_hRequestEvent) plat::CloseHandle(m_hRequestEvent);
  m_hRequestEvent = nullptr;
  m_pDevice = nullptr;
}

// An empty request succeeds even when the mailbox is full. A full mailbox answers 1 and leaves the
// file hold with the caller.
int32_t XolStrDriver::Deliver(const XolStrRequest& request) {
  Lock();
  if (!m_pDS) {
    Unlock();
    return XOL_ERR_NOT_OPEN;
  }
  if (request.nReqFlags == 0) {
    Unlock();
    return XOL_OK;
  }
  if (m_Mailbox.nReqFlags != 0) {
    Unlock();
    return 1;
  }
  m_dwState &= ~XOL_STRSTATE_ERROR;
  // The playing and pending bits together, so the status shows a play from the moment it is
  // accepted, before the thread has begun it.
  if (request.nReqFlags & XOL_STRREQ_PLAY) m_dwStartPending = 3;
  m_Mailbox = request;
  plat::SetEvent(m_hRequestEvent);
  Unlock();
  return XOL_OK;
}

uint32_t XolStrDriver::GetStatus() {
  Lock();
  const uint32_t dwStatus = m_dwState | m_dwStartPending;
  Unlock();
  return dwStatus;
}

int32_t XolStrDriver::GetInfo(XolStrInfo* pInfo) {
  if (!pInfo) return XOL_ERR_BAD_ARGUMENT;
  Lock();
  if (!m_pDS) {
    Unlock();
    return XOL_ERR_NOT_OPEN;
  }
  *pInfo = {};
  pInfo->dwStatus = m_dwState | m_dwStartPending;
  pInfo->fStreamVolume = m_StreamVolume.fCurrent;
  pInfo->fPlayVolume = m_PlayVolume.fCurrent;
  pInfo->fPitch = m_Pitch.fCurrent;
  uint32_t dwTenThousandths = 0;
  // Taken while the driver's lock is held, which is the order the state callback relies on.
  m_Stream.GetPosition(&dwTenThousandths, nullptr, &pInfo->dwLoopCount);
  pInfo->fPosition = static_cast<float>(dwTenThousandths) / 10000.0f;
  pInfo->fFillLevel = static_cast<float>(m_Spooler.GetFillLevel()) / 10000.0f;
  pInfo->Stream = m_StreamInfo;
  Unlock();
  return XOL_OK;
}

// Gives hundredths of a decibel: a product of 0.5 yields -602, and a fade of 0.5 at full volumes
// counts as 0.25 and yields -1204. The negated comparison also sends a value that is not a number
// to silence, before the logarithm.
int32_t XolStrDriver::EffectiveVolume(float fStreamVolume, float fPlayVolume, float fFade) {
  const float fLevel = fStreamVolume * fPlayVolume * fFade * fFade;
  if (!(fLevel > kDriverSilentLevel)) return plat::DSBVOLUME_MIN;
  const auto lVolume = static_cast<int32_t>(std::log10(fLevel) * 2000.0f);
  return std::clamp(lVolume, plat::DSBVOLUME_MIN, plat::DSBVOLUME_MAX);
}

// The two sides mirror each other: -0.5 gives the millibels of 0.5, and 0.5 gives the same value
// negated.
int32_t XolStrDriver::PanToBuffer(float fPan) {
  if (fPan < 0.0f) return XolVolumeToMillibels(fPan + 1.0f);
  return -XolVolumeToMillibels(1.0f - fPan);
}

void XolStrDriver::OnStreamState(uint32_t dwEvent, uint32_t dwState, void* pvContext) {
  if (!XOL_CHECK(pvContext)) return;
  // Only a message: the streaming buffer holds its own lock here, and the driver's
  // lock comes before it.
  plat::PostThreadMessageA(static_cast<XolStrDriver*>(pvContext)->m_dwThreadId, XOL_WM_STREAM_STATE, dwEvent, dwState);
}

uint32_t XolStrDriver::ThreadMain(void* pParameter) {
  if (!XOL_CHECK(pParameter)) return 0;
  const SDriverStart start = *static_cast<SDriverStart*>(pParameter);
  plat::MSG msg;
  // Looking at the queue makes Windows create it, so this must come before the event that lets
  // Open go on.
  plat::PeekMessageA(&msg, nullptr, plat::WM_USER, plat::WM_USER, plat::PM_NOREMOVE);
  plat::SetEvent(start.hReady);
  uint32_t dwTimeout = plat::INFINITE;
  while (start.pDriver->ThreadPass(&dwTimeout)) {
  }
  return 0;
}

// Wakes for a request, for a message, or every 30 ms while a fade runs; with no fade it sleeps
// without a timeout. The lock is held from the wake to the end of the pass, except where a play or
// stop releases it.
bool XolStrDriver::ThreadPass(uint32_t* pdwTimeout) {
  const uint32_t dwResult =
      plat::MsgWaitForMultipleObjects(1, &m_hRequestEvent, false, *pdwTimeout, plat::QS_ALLEVENTS);
  XOL_CHECK(dwResult != ((uint32_t)0xFFFFFFFF));
  Lock();
  if (dwResult == plat::WAIT_OBJECT_0) {
    // The slot is emptied before the work starts, so a new request can be delivered while CarryOut
    // has the lock released. The loop picks that one up as well.
    while (m_Mailbox.nReqFlags != 0) {
      XolStrRequest request = m_Mailbox;
      m_Mailbox = {};
      CarryOut(request);
      // A play delivered while this one was carried out is still to start.
      if (!(m_Mailbox.nReqFlags & XOL_STRREQ_PLAY)) m_dwStartPending = 0;
    }
  }
  plat::MSG msg;
  // The queue is drained completely, since MsgWaitForMultipleObjects does not wake again for
  // messages that an earlier peek has already seen.
  while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
    if (msg.message == XOL_WM_STREAM_STATE) {
      // The stream's state as it is now: a message left from a stream stopped earlier
      // must not stop the one that plays now.
      uint32_t dwLoopCount = 0;
      const uint32_t dwStreamState = m_Stream.GetPosition(nullptr, nullptr, &dwLoopCount);
      if (dwLoopCount != 0 && (m_dwState & XOL_STRSTATE_PLAYING))
        m_dwState |= XOL_STRSTATE_LOOPING;
      else
        m_dwState &= ~XOL_STRSTATE_LOOPING;
      if (dwStreamState == XOL_DSSTREAM_ERROR) m_dwState |= XOL_STRSTATE_ERROR;
      // The stream ended by itself or failed. It is taken down here, and only the error bit
      // outlives it.
      if (dwStreamState != XOL_DSSTREAM_PLAYING && (m_dwState & XOL_STRSTATE_PLAYING)) {
        StopNow();
        m_dwState &= XOL_STRSTATE_ERROR;
      }
    } else if (msg.message == plat::WM_QUIT) {
      StopNow();
      m_dwState = 0;
      ReleaseMailbox();
      m_bQuit = true;
    }
  }
  *pdwTimeout = StepFades(plat::GetTickCount()) ? kDriverFadeStepMs : plat::INFINITE;
  const bool bGoOn = !m_bQuit;
  Unlock();
  return bGoOn;
}

// Needs the lock. Only a play request holds a file, so only there is a hold given back.
void XolStrDriver::ReleaseMailbox() {
  if ((m_Mailbox.nReqFlags & XOL_STRREQ_PLAY) && m_Mailbox.pStrFile) m_Mailbox.pStrFile->Unhold();
  m_Mailbox = {};
}

// The play comes first so that the settings in the same request act on the new stream. A play and
// an unfaded stop in one request therefore end stopped.
void XolStrDriver::CarryOut(XolStrRequest& request) {
  const uint32_t dwFlags = request.nReqFlags;
  if (dwFlags & XOL_STRREQ_PLAY) Play(request);
  if (dwFlags & XOL_STRREQ_STOP) StopStream(request.nStopFadeTime);
  if (dwFlags & XOL_STRREQ_STREAM_VOLUME) SetStreamVolume(request.fStreamVolume, request.nStreamVolumeFadeTime);
  if (dwFlags & XOL_STRREQ_PLAY_VOLUME) SetPlayVolume(request.fPlayVolume, request.nPlayVolumeFadeTime);
  if (dwFlags & XOL_STRREQ_PITCH) SetPitch(request.fPitch, request.nPitchFadeTime);
  if (dwFlags & XOL_STRREQ_PAN) m_Stream.SetPan(PanToBuffer(std::clamp(request.fPan, -1.0f, 1.0f)));
}

// Called with the lock held; releases it around the long steps.
void XolStrDriver::Play(XolStrRequest& request) {
  // The old stream must be down before the loader is opened again, because its spooler thread
  // still reads from that loader.
  StopNow();
  const XolStrPlayParam& param = request.PlayParam;
  uint32_t dwPosition = param.nPosition;
  uint32_t dwUnit = XOL_SPOOL_UNIT_FRAMES;
  switch (param.nFlags & XOL_STRPLAY_UNIT_MASK) {
    case XOL_STRPLAY_UNIT_FRAMES: break;
    case XOL_STRPLAY_UNIT_MILLISECONDS: dwUnit = XOL_SPOOL_UNIT_MILLISECONDS; break;
    case XOL_STRPLAY_UNIT_FRACTION: {
      float fFraction = 0.0f;
      // For this unit the position field carries the bits of a float, not a number of frames.
      std::memcpy(&fFraction, &param.nPosition, sizeof fFraction);
      // Outside 0..1 (or not a number) the fraction is held at the nearer end.
      fFraction = fFraction >= 0.0f ? std::min(fFraction, 1.0f) : 0.0f;
      // Scaled by 9999 because the spooler refuses a start at the full length: 1.0 gives 9999,
      // just before the end, and 0.5 gives 4999.
      dwPosition = static_cast<uint32_t>(fFraction * 9999.0f);
      dwUnit = XOL_SPOOL_UNIT_TEN_THOUSANDTHS;
      break;
    }
    default:
      // An unknown unit fails the play, and the file's hold has to be given back here because the
      // loader never gets it.
      if (request.pStrFile) request.pStrFile->Unhold();
      request.pStrFile = nullptr;
      m_dwState = XOL_STRSTATE_ERROR;
      return;
  }
  CXolStrFile* pFile = request.pStrFile;
  request.pStrFile = nullptr;
  // Opening and starting can take long, and status readers must not wait for them. The file
  // pointer was moved to a local first, so its hold is dropped exactly once.
  Unlock();
  HRESULT hr = m_Loader.Open(pFile, request.nEntryOffset);
  if (pFile) pFile->Unhold();  // the loader holds it now
  if (plat::SUCCEEDED(hr)) {
    hr = m_Spooler.Start(&m_Loader, dwPosition, dwUnit);
    if (plat::FAILED(hr)) m_Spooler.Stop();
  }
  Lock();
  if (plat::SUCCEEDED(hr)) {
    m_Loader.GetInfo(&m_StreamInfo);
    m_dwSampleRate = m_Loader.GetFormat().Format.nSamplesPerSec;
    uint32_t dwFadeIn = param.nFadeTime;
    if (!XOL_CHECK(IsLegalStreamFadeTime(param.nFadeTime))) dwFadeIn = kXolMaxFadeTime;
    if (dwFadeIn > 0) m_dwState |= XOL_STRSTATE_FADE_IN;
    // The fade is only prepared here and gets its start tick once the stream plays, so that the
    // time the start takes is not cut from the fade-in.
    m_PlayFade.dwDuration = dwFadeIn;
    m_PlayFade.fFrom = 0.0f;
    m_PlayFade.fTo = 1.0f;
    m_PlayFade.fCurrent = dwFadeIn ? 0.0f : 1.0f;
    m_PlayFade.bIdle = 1;
    // Without the volume or pitch flag the play sets no value of its own and goes on with what the
    // driver already has.
    m_PlayVolume.Finish();
    if (param.nFlags & XOL_STRPLAY_VOLUME) m_PlayVolume.Set(param.fVolume);
    m_Pitch.Finish();
    if (param.nFlags & XOL_STRPLAY_PITCH) m_Pitch.Set(param.fPitch);
    m_dwState &= ~(XOL_STRSTATE_FADE_OUT | XOL_STRSTATE_VOLUME_GLIDE | XOL_STRSTATE_PITCH_GLIDE);
    if (param.nLoopCount != 0) m_dwState |= XOL_STRSTATE_LOOPING;
    // The first volume goes in with the start: with a fade-in the level is 0, so the buffer begins
    // at the minimum instead of sounding at full volume for a moment.
    const int32_t lVolume = EffectiveVolume(m_StreamVolume.fCurrent, m_PlayVolume.fCurrent, m_PlayFade.fCurrent);
    Unlock();
    hr = m_Stream.Start(&m_Spooler, lVolume, param.nLoopCount, m_dwCreateFlags, m_Algorithm3D);
    if (plat::FAILED(hr)) m_Stream.Stop();
    Lock();
  }
  if (plat::SUCCEEDED(hr)) {
    // State messages posted during the start wait in this thread's own queue until Play has
    // returned, so they are judged with the playing bit already set.
    m_dwState |= XOL_STRSTATE_PLAYING;
    const uint32_t dwTick = plat::GetTickCount();
    m_PlayFade.StartAt(dwTick);
    m_PlayVolume.StartAt(dwTick);
    m_Pitch.StartAt(dwTick);
    ApplyVolume();
    // Start takes no frequency, so the pitch has to be applied afterwards.
    ApplyFrequency();
    return;
  }
  Unlock();
  m_Spooler.Stop();
  m_Loader.Close();
  Lock();
  m_StreamInfo = {};
  m_dwSampleRate = 0;
  // Assigned rather than added, which drops the looping and fade-in bits set before the start
  // failed.
  m_dwState = XOL_STRSTATE_ERROR;
}

// Called with the lock held and returns with it held, but releases it between, since stopping the
// spooler waits for its thread. The playing, looping and error bits are left for the caller to
// settle.
void XolStrDriver::StopNow() {
  Unlock();
  m_Stream.Stop();
  m_Spooler.Stop();
  m_Loader.Close();
  Lock();
  m_StreamInfo = {};
  m_dwSampleRate = 0;
  for (XolInterpolator* p : {&m_StreamVolume, &m_PlayFade, &m_PlayVolume, &m_Pitch}) p->Finish();
  m_dwState &= ~(XOL_STRSTATE_FADE_IN | XOL_STRSTATE_FADE_OUT);
}

// Without a fade it stops at once. With one it only turns the play fade towards 0, and StepFades
// stops the stream when that has run out. Returns 1 when there is nothing playing to fade.
int32_t XolStrDriver::StopStream(uint32_t dwFadeTime) {
  if (dwFadeTime == 0) {
    StopNow();
    m_dwState &= XOL_STRSTATE_ERROR;
    return XOL_OK;
  }
  if (!(m_dwState & XOL_STRSTATE_PLAYING)) return 1;
  m_PlayFade.Begin(0.0f, std::min(dwFadeTime, kXolMaxFadeTime), plat::GetTickCount());
  ApplyVolume();
  m_dwState = (m_dwState | XOL_STRSTATE_FADE_OUT) & ~XOL_STRSTATE_FADE_IN;
  return XOL_OK;
}

void XolStrDriver::SetStreamVolume(float v, uint32_t dwFade) {
  m_StreamVolume.Begin(v, std::min(dwFade, kXolMaxFadeTime), plat::GetTickCount());
  ApplyVolume();
}

void XolStrDriver::SetPlayVolume(float v, uint32_t dwFade) {
  m_PlayVolume.Begin(v, std::min(dwFade, kXolMaxFadeTime), plat::GetTickCount());
  ApplyVolume();
  if (dwFade == 0)
    m_dwState &= ~XOL_STRSTATE_VOLUME_GLIDE;
  else
    m_dwState |= XOL_STRSTATE_VOLUME_GLIDE;
}

void XolStrDriver::SetPitch(float v, uint32_t dwFade) {
  m_Pitch.Begin(v, std::min(dwFade, kXolMaxFadeTime), plat::GetTickCount());
  ApplyFrequency();
  if (dwFade == 0)
    m_dwState &= ~XOL_STRSTATE_PITCH_GLIDE;
  else
    m_dwState |= XOL_STRSTATE_PITCH_GLIDE;
}

void XolStrDriver::ApplyVolume() {
  m_Stream.SetVolume(EffectiveVolume(m_StreamVolume.fCurrent, m_PlayVolume.fCurrent, m_PlayFade.fCurrent));
}

void XolStrDriver::ApplyFrequency() {
  // A rate of 0 means that no stream is open.
  if (m_dwSampleRate == 0) return;
  const float fPitch = std::clamp(m_Pitch.fCurrent, -2.0f, 1.0f);
  // The pitch is in octaves: at 44100 Hz, 1 gives 88200 and -2 gives 11025.
  const double dFrequency = std::round(m_dwSampleRate * std::exp2(static_cast<double>(fPitch)));
  m_Stream.SetFrequency(static_cast<uint32_t>(std::clamp(dFrequency, double{plat::DSBFREQUENCY_MIN},
                                                         double{plat::DSBFREQUENCY_MAX})));
}

// Advances the fades to dwTick and returns whether one still runs, which sets the thread's next
// timeout. The stream volume moves on even when nothing plays; the play fade, play volume and
// pitch are finished then.
bool XolStrDriver::StepFades(uint32_t dwTick) {
  bool bVolume = m_StreamVolume.Step(dwTick);
  if (!(m_dwState & XOL_STRSTATE_PLAYING)) {
    m_PlayFade.Finish();
    m_PlayVolume.Finish();
    m_Pitch.Finish();
  } else {
    bVolume |= m_PlayFade.Step(dwTick);
    if ((m_dwState & (XOL_STRSTATE_FADE_IN | XOL_STRSTATE_FADE_OUT)) && m_PlayFade.dwDuration == 0) {
      // Both directions share one interpolator, so the level it ended on tells them apart: a
      // fade-in ends at 1, a fade-out at 0.
      if (m_PlayFade.fCurrent >= kDriverSilentLevel) {
        m_dwState &= ~(XOL_STRSTATE_FADE_IN | XOL_STRSTATE_FADE_OUT);
      } else {
        StopNow();  // a fade-out has ended
        m_dwState &= XOL_STRSTATE_ERROR;
        bVolume = false;
      }
    }
    // Tested again because the end of a fade-out just above clears the playing bit.
    if (m_dwState & XOL_STRSTATE_PLAYING) {
      bVolume |= m_PlayVolume.Step(dwTick);
      if (m_Pitch.Step(dwTick)) ApplyFrequency();
    }
  }
  if (bVolume) ApplyVolume();
  if (!m_PlayVolume.IsRunning()) m_dwState &= ~XOL_STRSTATE_VOLUME_GLIDE;
  if (!m_Pitch.IsRunning()) m_dwState &= ~XOL_STRSTATE_PITCH_GLIDE;
  return m_StreamVolume.IsRunning() || m_PlayFade.IsRunning() || m_PlayVolume.IsRunning() || m_Pitch.IsRunning();
}
