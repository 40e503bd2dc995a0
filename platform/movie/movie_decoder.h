// The movie file source's decoder: libavformat reads an ASF file through this layer's
// files, libavcodec decodes its first video and first audio stream, libswscale turns
// every picture into top-down blue-green-red rows of the connected size and
// libswresample every sound into 16-bit stereo at 44,100 Hz. Items come out in file
// order with their times on one timeline that starts at 0.
//
// A damaged file gives what can be decoded of it: a packet or frame the decoders
// refuse is skipped, a time that jumps far from where its stream stood is replaced by
// the stream's next expected time, so no item waits longer than the file could play.
//
// Used by one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/movie.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace plat::movie_detail {

struct SMovieLibraries;

// Frame sizes the decoder offers (the renderer checks them again).
constexpr int32_t kMaxMovieFrameSide = 4096;
// The sound the decoder gives out.
constexpr uint32_t kMovieAudioRate = 44100;
constexpr uint32_t kMovieAudioChannels = 2;
constexpr uint32_t kMovieAudioBlock = 4;  // bytes of one stereo 16-bit frame

class CMovieDecoder {
 public:
  enum class EItem { kNone, kVideo, kAudio, kEnd };

  CMovieDecoder() = default;
  ~CMovieDecoder();
  CMovieDecoder(const CMovieDecoder&) = delete;
  CMovieDecoder& operator=(const CMovieDecoder&) = delete;

  // Opens the file (a game path) and its decoders. S_OK when it holds a video or an
  // audio stream that can be decoded; HRESULT_FILE_NOT_FOUND, VFW_E_INVALID_FILE_FORMAT
  // or VFW_E_UNSUPPORTED_STREAM otherwise.
  HRESULT Open(const std::string& gamePath);
  // Frees every decoder object and gives the libraries back; harmless when closed.
  void Close();
  bool IsOpen() const { return m_pFormat != nullptr; }

  bool HasVideo() const { return m_nVideo >= 0; }
  bool HasAudio() const { return m_nAudio >= 0; }
  int32_t GetWidth() const { return m_nWidth; }
  int32_t GetHeight() const { return m_nHeight; }
  // Time of one frame by the stream's rate (1/30 s when the file does not say).
  REFERENCE_TIME GetFrameDuration() const { return m_FrameDuration; }
  // The file's length as its header gives it, 0 when unknown.
  REFERENCE_TIME GetDuration() const { return m_Duration; }
  // Bytes of one converted row: width x 3 rounded up to a multiple of 4.
  uint32_t GetRowPitch() const;

  // Decodes up to the next item. kVideo: the picture is in GetPicture() (pitch x height
  // bytes); kAudio: the sound is in GetSound(); kEnd: both streams are drained.
  EItem Next();
  REFERENCE_TIME GetItemTime() const { return m_ItemTime; }
  const std::vector<uint8_t>& GetPicture() const { return m_Picture; }
  const std::vector<uint8_t>& GetSound() const { return m_Sound; }

  // Back to the start of the file; false when the file cannot be read again.
  bool Rewind();

 private:
  struct SStream {
    int nIndex = -1;
    AVCodecContext* pCodec = nullptr;
    REFERENCE_TIME start = 0;      // the stream's first time, subtracted from every item
    REFERENCE_TIME expected = -1;  // where the stream's next item should lie
    bool bDrained = false;
  };

  bool OpenStream(int nIndex, SStream* pStream);
  // Tries to take a frame from a stream's decoder; true when an item was made.
  bool Receive(SStream* pStream, bool bVideo);
  bool ConvertPicture(const AVFrame* pFrame);
  bool ConvertSound(const AVFrame* pFrame);
  REFERENCE_TIME ItemTime(SStream* pStream, const AVFrame* pFrame, REFERENCE_TIME duration);
  void SendEnd();
  // FFmpeg's entry points; only called while the decoder holds the libraries (every
  // FFmpeg object it keeps was made while it held them).
  const SMovieLibraries& Av() const { return *m_pLibraries; }

  const SMovieLibraries* m_pLibraries = nullptr;  // held from a successful start of Open to Close
  std::string m_HostPath;
  void* m_hFile = nullptr;  // plat::HANDLE
  AVIOContext* m_pIo = nullptr;
  AVFormatContext* m_pFormat = nullptr;
  AVPacket* m_pPacket = nullptr;
  AVFrame* m_pFrame = nullptr;
  SwsContext* m_pScale = nullptr;
  SwrContext* m_pResample = nullptr;
  int m_nResampleRate = 0;  // the shape the converter was made for
  int m_nResampleFormat = -1;
  int m_nResampleChannels = 0;
  int32_t m_nVideo = -1;
  int32_t m_nAudio = -1;
  SStream m_Video;
  SStream m_Audio;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  REFERENCE_TIME m_FrameDuration = kReferenceTimeUnits / 30;
  REFERENCE_TIME m_Duration = 0;
  bool m_bEndOfFile = false;
  REFERENCE_TIME m_ItemTime = 0;
  std::vector<uint8_t> m_Picture;
  std::vector<uint8_t> m_Sound;
};

}  // namespace plat::movie_detail
