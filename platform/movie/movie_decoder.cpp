/*
 * Turns a Windows Media file into a run of timed items: BGR pictures at the movie's size and sound
 * in the mixer's rate and 16-bit format. Open chains a file handle, an I/O context, the ASF
 * demuxer and up to one decoder per kind; Next then alternates between emptying the decoders and
 * feeding them one packet. A converted item and its time stay in shared members that later items
 * overwrite, so the caller must use them before asking again. Rewind goes back to the start, and
 * Close also cleans up after an Open that fails halfway.
 */
#include "platform/movie/movie_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"
#include "platform/movie/movie_libraries.h"

namespace plat::movie_detail {

namespace {

constexpr int kIoBufferSize = 32 * 1024;
// A time further than this from where its stream stood is taken as damaged.
constexpr REFERENCE_TIME kLargestJump = 2 * kReferenceTimeUnits;
// One tick here is one reference unit, so a rescale into this base gives REFERENCE_TIME directly.
constexpr AVRational kReferenceBase{1, static_cast<int>(kReferenceTimeUnits)};

// The decoders a Windows Media file brings along.
bool IsMovieVideoCodec(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_MPEG4:
      return true;
    default:
      return false;
  }
}

bool IsMovieAudioCodec(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_PCM_S16LE:
      return true;
    default:
      return false;
  }
}

// The library's read callback. A read of no bytes has to be reported as AVERROR_EOF, since the
// library does not take 0 as the end of the data.
int ReadPacket(void* pOpaque, uint8_t* pBuffer, int nSize) {
  uint32_t dwRead = 0;
  if (!ReadFile(static_cast<HANDLE>(pOpaque), pBuffer, static_cast<uint32_t>(std::max(nSize, 0)), &dwRead, nullptr)) {
    return AVERROR(EIO);
  }
  return dwRead == 0 ? AVERROR_EOF : static_cast<int>(dwRead);
}

int64_t SeekFile(void* pOpaque, int64_t nOffset, int nWhence) {
  HANDLE hFile = static_cast<HANDLE>(pOpaque);
  // A size query, not a move: the file position must stay where it is.
  if (nWhence & AVSEEK_SIZE) {
    int64_t nSize = 0;
    return GetFileSizeEx(hFile, &nSize) ? nSize : -1;
  }
  // The force bit may come along with the origin. Left in, it would match neither SEEK_CUR nor
  // SEEK_END, and the offset would be counted from the file's start.
  const int nFrom = nWhence & ~AVSEEK_FORCE;
  const uint32_t dwMethod = nFrom == SEEK_CUR ? FILE_CURRENT : nFrom == SEEK_END ? FILE_END : FILE_BEGIN;
  int64_t nPosition = 0;
  return SetFilePointerEx(hFile, nOffset, &nPosition, dwMethod) ? nPosition : -1;
}

// Converts a stamp counted in ticks of `base`: 1500 ticks of 1/1000 second become 1.5 *
// kReferenceTimeUnits. A base that is not positive gives 0 instead of a division by it.
REFERENCE_TIME ToReference(const SMovieLibraries& av, int64_t nValue, AVRational base) {
  if (base.num <= 0 || base.den <= 0) return 0;
  return av.av_rescale_q(nValue, base, kReferenceBase);
}

}  // namespace

CMovieDecoder::~CMovieDecoder() { Close(); }

// Three bytes a pixel, rounded up to a multiple of four: a width of 5 needs 15 bytes and gets 16,
// a width of 4 needs exactly 12.
uint32_t CMovieDecoder::GetRowPitch() const {
  return (static_cast<uint32_t>(std::max(m_nWidth, 0)) * 3u + 3u) & ~3u;
}

HRESULT CMovieDecoder::Open(const std::string& gamePath) {
  // The new reference is taken before the old one goes, so opening the file again
  // (a rewind) does not close and reopen the libraries.
  const SMovieLibraries* pLibraries = AcquireMovieLibraries();
  // Runs while m_pLibraries still names the old reference, because the old objects are freed
  // through it. Only afterwards may the new one be stored, or Close would clear it again.
  Close();
  // Without FFmpeg's libraries no stream can be decoded.
  if (pLibraries == nullptr) return VFW_E_UNSUPPORTED_STREAM;
  m_pLibraries = pLibraries;
  m_HostPath = gamePath;
  HANDLE hFile = CreateFileA(gamePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // The invalid handle is never stored in m_hFile: Close tests that member against null only and
  // would try to close it.
  if (hFile == INVALID_HANDLE_VALUE) {
    Close();
    return HRESULT_FILE_NOT_FOUND;
  }
  m_hFile = hFile;
  auto* pBuffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferSize));
  m_pIo = pBuffer != nullptr ? Av().avio_alloc_context(pBuffer, kIoBufferSize, 0, hFile, &ReadPacket, nullptr, &SeekFile)
                             : nullptr;
  if (m_pIo == nullptr) {
    // Without an I/O context the buffer still belongs to this function, and Close reaches it only
    // through m_pIo. It is null here when the allocation itself failed.
    Av().av_free(pBuffer);
    Close();
    return E_OUTOFMEMORY;
  }
  AVFormatContext* pFormat = Av().avformat_alloc_context();
  if (pFormat == nullptr) {
    Close();
    return E_OUTOFMEMORY;
  }
  pFormat->pb = m_pIo;
  // Tells the demuxer that the I/O context is not its own, so closing the input leaves m_pIo for
  // Close to free.
  pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The Windows Media reader reads ASF files and nothing else.
  if (Av().avformat_open_input(&pFormat, nullptr, Av().av_find_input_format("asf"), nullptr) < 0) {
    Close();  // avformat_open_input frees the context on failure
    return VFW_E_INVALID_FILE_FORMAT;
  }
  // Stored only once the open succeeded; on failure the context is already gone and Close must not
  // see it.
  m_pFormat = pFormat;
  if (Av().avformat_find_stream_info(m_pFormat, nullptr) < 0) {
    Close();
    return VFW_E_INVALID_FILE_FORMAT;
  }
  m_pPacket = Av().av_packet_alloc();
  m_pFrame = Av().av_frame_alloc();
  if (m_pPacket == nullptr || m_pFrame == nullptr) {
    Close();
    return E_OUTOFMEMORY;
  }

  const int nVideo = Av().av_find_best_stream(m_pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A video stream with another codec, an unusable size or no working decoder leaves m_nVideo at
  // -1, and the file can still open for its sound alone.
  if (nVideo >= 0) {
    const AVCodecParameters* pPar = m_pFormat->streams[nVideo]->codecpar;
    if (IsMovieVideoCodec(pPar->codec_id) && pPar->width > 0 && pPar->height > 0 &&
        pPar->width <= kMaxMovieFrameSide && pPar->height <= kMaxMovieFrameSide && OpenStream(nVideo, &m_Video)) {
      m_nVideo = nVideo;
      m_nWidth = pPar->width;
      m_nHeight = pPar->height;
      const AVRational rate = m_pFormat->streams[nVideo]->avg_frame_rate;
      // A missing or implausible rate keeps the default of 30 pictures a second set by Close. A
      // rate of 25/1 gives 400,000 units of 100 ns.
      if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 240.0) {
        m_FrameDuration = Av().av_rescale(kReferenceTimeUnits, rate.den, rate.num);
      }
    }
  }
  const int nAudio = Av().av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (nAudio >= 0) {
    const AVCodecParameters* pPar = m_pFormat->streams[nAudio]->codecpar;
    if (IsMovieAudioCodec(pPar->codec_id) && OpenStream(nAudio, &m_Audio)) m_nAudio = nAudio;
  }
  if (m_nVideo < 0 && m_nAudio < 0) {
    Close();
    return VFW_E_UNSUPPORTED_STREAM;
  }
  if (m_pFormat->duration > 0) m_Duration = ToReference(Av(), m_pFormat->duration, AVRational{1, AV_TIME_BASE});
  const REFERENCE_TIME start =
      m_pFormat->start_time != AV_NOPTS_VALUE ? ToReference(Av(), m_pFormat->start_time, AVRational{1, AV_TIME_BASE}) : 0;
  // Both streams subtract the same container start, not their own, so an offset between picture
  // and sound is kept.
  m_Video.start = m_Audio.start = start;
  // A negative value means that no item of the stream has been timed yet.
  m_Video.expected = m_Audio.expected = -1;
  return S_OK;
}

// Writes to pStream only on success; a decoder that cannot be opened is freed here and the stream
// stays as it was.
bool CMovieDecoder::OpenStream(int nIndex, SStream* pStream) {
  const AVCodecParameters* pPar = m_pFormat->streams[nIndex]->codecpar;
  const AVCodec* pDecoder = Av().avcodec_find_decoder(pPar->codec_id);
  if (pDecoder == nullptr) return false;
  AVCodecContext* pCodec = Av().avcodec_alloc_context3(pDecoder);
  if (pCodec == nullptr) return false;
  // One thread: the streaming thread decodes, and no helper threads of the library run
  // beside it.
  pCodec->thread_count = 1;
  if (Av().avcodec_parameters_to_context(pCodec, pPar) < 0 || Av().avcodec_open2(pCodec, pDecoder, nullptr) < 0) {
    Av().avcodec_free_context(&pCodec);
    return false;
  }
  pStream->nIndex = nIndex;
  pStream->pCodec = pCodec;
  pStream->bDrained = false;
  return true;
}

// May be called at any stage of Open and more than once, as each object is freed only if it
// exists. The order runs from users to what they use: decoders, demuxer, I/O context, then the
// file handle.
void CMovieDecoder::Close() {
  if (m_Video.pCodec != nullptr) Av().avcodec_free_context(&m_Video.pCodec);
  if (m_Audio.pCodec != nullptr) Av().avcodec_free_context(&m_Audio.pCodec);
  m_Video = SStream{};
  m_Audio = SStream{};
  if (m_pFormat != nullptr) Av().avformat_close_input(&m_pFormat);
  if (m_pIo != nullptr) {
    // Freed through the context, not through the pointer Open allocated, because the library may
    // have replaced the buffer; freeing the context does not free it.
    Av().av_freep(&m_pIo->buffer);
    Av().avio_context_free(&m_pIo);
  }
  if (m_hFile != nullptr) CloseHandle(static_cast<HANDLE>(m_hFile));
  m_hFile = nullptr;
  if (m_pPacket != nullptr) Av().av_packet_free(&m_pPacket);
  if (m_pFrame != nullptr) Av().av_frame_free(&m_pFrame);
  if (m_pScale != nullptr) Av().sws_freeContext(m_pScale);
  m_pScale = nullptr;
  if (m_pResample != nullptr) Av().swr_free(&m_pResample);
  m_nVideo = m_nAudio = -1;
  m_nWidth = m_nHeight = 0;
  m_FrameDuration = kReferenceTimeUnits / 30;
  m_Duration = 0;
  m_bEndOfFile = false;
  // Nothing of this movie outlives the close: its converted items go with the decoders,
  // and the libraries are given back last, once every object they made is freed.
  std::vector<uint8_t>().swap(m_Picture);
  std::vector<uint8_t>().swap(m_Sound);
  if (m_pLibraries != nullptr) {
    m_pLibraries = nullptr;
    ReleaseMovieLibraries();
  }
}

bool CMovieDecoder::Rewind() {
  if (m_pFormat == nullptr) return false;
  // With stream index -1 the target is in AV_TIME_BASE units, the same units as start_time.
  if (Av().av_seek_frame(m_pFormat, -1, m_pFormat->start_time != AV_NOPTS_VALUE ? m_pFormat->start_time : 0,
                    AVSEEK_FLAG_BACKWARD) < 0) {
    // A file that cannot seek is read again from its start.
    const std::string path = m_HostPath;
    // Open closes first, so a failure here leaves the decoder closed and Next reporting the end.
    return Open(path) == S_OK;
  }
  for (SStream* pStream : {&m_Video, &m_Audio}) {
    // Drops frames held from the old place and lets a decoder that was sent its end take packets
    // again.
    if (pStream->pCodec != nullptr) Av().avcodec_flush_buffers(pStream->pCodec);
    // Without this, a rewind from 60 seconds would reject the stamps near 0 as jumps and go on
    // counting from 60.
    pStream->expected = -1;
    pStream->bDrained = false;
  }
  // Samples held back in the converter belong to the old place; ConvertSound makes a new one when
  // it finds none.
  Av().swr_free(&m_pResample);
  m_bEndOfFile = false;
  return true;
}

// An empty packet asks a decoder for the frames it still holds. One that refuses it is marked
// drained, so Next does not ask it again.
void CMovieDecoder::SendEnd() {
  for (SStream* pStream : {&m_Video, &m_Audio}) {
    if (pStream->pCodec != nullptr && !pStream->bDrained && Av().avcodec_send_packet(pStream->pCodec, nullptr) < 0) {
      pStream->bDrained = true;
    }
  }
}

// Decoders are emptied before another packet is read, video first. Once the end is reached,
// further calls return kEnd until Rewind or Open.
CMovieDecoder::EItem CMovieDecoder::Next() {
  if (m_pFormat == nullptr) return EItem::kEnd;
  for (;;) {
    if (m_nVideo >= 0 && !m_Video.bDrained && Receive(&m_Video, true)) return EItem::kVideo;
    if (m_nAudio >= 0 && !m_Audio.bDrained && Receive(&m_Audio, false)) return EItem::kAudio;
    if (m_bEndOfFile) {
      // After the flush a decoder gives its last frames, then reports its end; one that
      // asks for more input instead has nothing more either.
      m_Video.bDrained = m_Audio.bDrained = true;
      return EItem::kEnd;
    }
    // Any read failure counts as the end of the file, and the loop goes on to collect what the
    // decoders still hold.
    if (Av().av_read_frame(m_pFormat, m_pPacket) < 0) {
      m_bEndOfFile = true;
      SendEnd();
      continue;
    }
    SStream* pStream = m_pPacket->stream_index == m_nVideo   ? &m_Video
                       : m_pPacket->stream_index == m_nAudio ? &m_Audio
                                                              : nullptr;
    // A packet the decoder refuses is skipped; the decoder's frames were taken above, so
    // it never refuses for want of room.
    if (pStream != nullptr && pStream->pCodec != nullptr && !pStream->bDrained) {
      Av().avcodec_send_packet(pStream->pCodec, m_pPacket);
    }
    // Released whether it was decoded, refused or of another stream, since the same packet object
    // is filled by the next read.
    Av().av_packet_unref(m_pPacket);
  }
}

// Returns true with one converted item and m_ItemTime set. Frames that cannot be converted are
// passed over, and their time is not counted.
bool CMovieDecoder::Receive(SStream* pStream, bool bVideo) {
  for (;;) {
    const int r = Av().avcodec_receive_frame(pStream->pCodec, m_pFrame);
    if (r == AVERROR_EOF) {
      pStream->bDrained = true;
      return false;
    }
    if (r < 0) return false;  // more input wanted (or a frame that failed)
    bool bMade = false;
    REFERENCE_TIME duration = 0;
    if (bVideo) {
      bMade = ConvertPicture(m_pFrame);
      duration = m_FrameDuration;
    } else {
      bMade = ConvertSound(m_pFrame);
      // The length comes from the converted sound: 4,410 sample blocks at 44,100 Hz last 0.1
      // second, or 1,000,000 units.
      duration = static_cast<REFERENCE_TIME>(m_Sound.size() / kMovieAudioBlock) * kReferenceTimeUnits / kMovieAudioRate;
    }
    if (bMade) m_ItemTime = ItemTime(pStream, m_pFrame, duration);
    Av().av_frame_unref(m_pFrame);
    if (bMade) return true;
  }
}

REFERENCE_TIME CMovieDecoder::ItemTime(SStream* pStream, const AVFrame* pFrame, REFERENCE_TIME duration) {
  const int64_t nStamp = pFrame->best_effort_timestamp != AV_NOPTS_VALUE ? pFrame->best_effort_timestamp : pFrame->pts;
  const REFERENCE_TIME expected = pStream->expected >= 0 ? pStream->expected : 0;
  // A stream's first item may start late in a long file; later ones follow closely.
  const REFERENCE_TIME allowed = pStream->expected >= 0 ? kLargestJump : std::max(kLargestJump, m_Duration);
  REFERENCE_TIME time = expected;
  if (nStamp != AV_NOPTS_VALUE) {
    const REFERENCE_TIME stamped = ToReference(Av(), nStamp, m_pFormat->streams[pStream->nIndex]->time_base) - pStream->start;
    if (stamped >= expected - allowed && stamped <= expected + allowed) time = stamped;
  }
  pStream->expected = time + duration;
  return time;
}

bool CMovieDecoder::ConvertPicture(const AVFrame* pFrame) {
  // Frames may be larger than the limit Open puts on the movie, as they are scaled down, but only
  // up to four times it on each side.
  if (pFrame->width <= 0 || pFrame->height <= 0 || pFrame->width > 4 * kMaxMovieFrameSide ||
      pFrame->height > 4 * kMaxMovieFrameSide || pFrame->format < 0) {
    return false;
  }
  // Whatever size a frame comes in, it is scaled to the size the renderer took.
  m_pScale = Av().sws_getCachedContext(m_pScale, pFrame->width, pFrame->height, static_cast<AVPixelFormat>(pFrame->format),
                                  m_nWidth, m_nHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  // When the frame's shape changes the call frees the old context itself, so overwriting the
  // member leaks nothing, even with null.
  if (m_pScale == nullptr) return false;
  const uint32_t dwPitch = GetRowPitch();
  m_Picture.resize(static_cast<size_t>(dwPitch) * static_cast<size_t>(m_nHeight));
  uint8_t* apDest[4] = {m_Picture.data(), nullptr, nullptr, nullptr};
  int anStride[4] = {static_cast<int>(dwPitch), 0, 0, 0};
  // The scaler returns the rows it wrote; a picture short of the full height is not handed out.
  return Av().sws_scale(m_pScale, pFrame->data, pFrame->linesize, 0, pFrame->height, apDest, anStride) == m_nHeight;
}

bool CMovieDecoder::ConvertSound(const AVFrame* pFrame) {
  const int nChannels = pFrame->ch_layout.nb_channels;
  if (pFrame->nb_samples <= 0 || pFrame->sample_rate < 1000 || pFrame->sample_rate > 384000 || nChannels <= 0 ||
      nChannels > 8 || pFrame->format < 0) {
    return false;
  }
  // The converter is made again only when the sound's shape changes, so the samples it
  // holds back between frames are not lost.
  if (m_pResample == nullptr || m_nResampleRate != pFrame->sample_rate || m_nResampleFormat != pFrame->format ||
      m_nResampleChannels != nChannels) {
    Av().swr_free(&m_pResample);
    AVChannelLayout in{};
    // Such a frame gives only a channel count, so the usual layout for that count is assumed.
    if (pFrame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      Av().av_channel_layout_default(&in, nChannels);
    } else if (Av().av_channel_layout_copy(&in, &pFrame->ch_layout) < 0) {
      return false;
    }
    AVChannelLayout out{};
    Av().av_channel_layout_default(&out, static_cast<int>(kMovieAudioChannels));
    const bool bReady = Av().swr_alloc_set_opts2(&m_pResample, &out, AV_SAMPLE_FMT_S16, static_cast<int>(kMovieAudioRate),
                                            &in, static_cast<AVSampleFormat>(pFrame->format), pFrame->sample_rate, 0,
                                            nullptr) >= 0 &&
                        Av().swr_init(m_pResample) >= 0;
    Av().av_channel_layout_uninit(&in);
    Av().av_channel_layout_uninit(&out);
    if (!bReady) {
      // Left null, so the next frame tries again from the beginning.
      Av().swr_free(&m_pResample);
      return false;
    }
    m_nResampleRate = pFrame->sample_rate;
    m_nResampleFormat = pFrame->format;
    m_nResampleChannels = nChannels;
  }
  // Rounded up, with 32 samples to spare for what the converter held back: 1,024 samples at 48,000
  // Hz become 940.8, so 941 + 32 = 973.
  const int nOut = static_cast<int>(
      Av().av_rescale_rnd(pFrame->nb_samples, kMovieAudioRate, pFrame->sample_rate, AV_ROUND_UP) + 32);
  m_Sound.resize(static_cast<size_t>(nOut) * kMovieAudioBlock);
  uint8_t* pOut = m_Sound.data();
  const int nMade = Av().swr_convert(m_pResample, &pOut, nOut, const_cast<const uint8_t**>(pFrame->extended_data),
                                pFrame->nb_samples);
  // Zero is possible without an error, when the converter keeps all its input for later; no item
  // is made then.
  if (nMade <= 0) return false;
  // Cut to what was made, because Receive works out the duration from this size.
  m_Sound.resize(static_cast<size_t>(nMade) * kMovieAudioBlock);
  return true;
}

}  // namespace plat::movie_detail
