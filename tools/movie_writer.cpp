/*
 * Encodes generated pictures and a sine tone into an ASF file, returns such a file as bytes, and
 * derives damaged copies from it. WriteMovieFile opens the encoders and streams, writes the
 * header, then passes frames through Encode and Drain to the muxer in time order, and finally
 * flushes the encoders before the trailer. SOutput holds the library objects these steps share and
 * releases them on return or on a throw. BuildMovieFile goes through a temporary file, whose bytes
 * DamagedMovieFiles patches. ReadMovieBars recovers from a picture the values that PaintFrame
 * drew.
 */
#include "tools/movie_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace tools {

namespace {

// Each colour has at least one channel of 0xC8 (200) or more, while the unlit colour stays at 0x18
// (24). ReadMovieBars depends on that gap, so a new colour here needs one bright channel too.
constexpr uint32_t kBarColours[8] = {0xE62828, 0xE68C1E, 0xDCDC28, 0x28C83C, 0x28C8DC, 0x3250E6, 0xA03CDC, 0xE6E6E6};
constexpr uint32_t kToneRate = 44100;
constexpr double kToneHz = 440.0;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("movie writer: " + what); }

// The picture of frame nFrame as 24-bit RGB rows.
void PaintFrame(std::vector<uint8_t>* pRgb, uint32_t dwWidth, uint32_t dwHeight, uint32_t dwFrame, uint32_t dwTag) {
  pRgb->assign(static_cast<size_t>(dwWidth) * dwHeight * 3, 0);
  // A height of 180 gives 120: rows 0 to 119 show the frame number and rows 120 to 179 the tag.
  const uint32_t dwSplit = dwHeight * 2 / 3;
  for (uint32_t y = 0; y < dwHeight; ++y) {
    const uint32_t dwValue = y < dwSplit ? dwFrame : dwTag;
    for (uint32_t x = 0; x < dwWidth; ++x) {
      const uint32_t dwBar = std::min<uint32_t>(x * 8 / dwWidth, 7);
      // Bar 0 shows bit 7 and bar 7 shows bit 0, so frame 5 (binary 00000101) lights bars 5 and 7.
      // Higher bits are not drawn, so frame 256 looks like frame 0.
      const bool bLit = ((dwValue >> (7 - dwBar)) & 1u) != 0;
      const uint32_t dwColour = bLit ? kBarColours[dwBar] : kMovieBarOff;
      uint8_t* p = pRgb->data() + (static_cast<size_t>(y) * dwWidth + x) * 3;
      p[0] = static_cast<uint8_t>(dwColour >> 16);
      p[1] = static_cast<uint8_t>(dwColour >> 8);
      p[2] = static_cast<uint8_t>(dwColour);
    }
  }
}

// Owns the objects of one movie. Members start null and the free calls accept null, so a throw at
// any stage of the set-up releases just what exists. The two streams belong to pFormat and are not
// freed on their own.
struct SOutput {
  AVFormatContext* pFormat = nullptr;
  AVCodecContext* pVideo = nullptr;
  AVCodecContext* pAudio = nullptr;
  AVStream* pVideoStream = nullptr;
  AVStream* pAudioStream = nullptr;
  AVFrame* pFrame = nullptr;
  AVPacket* pPacket = nullptr;
  SwsContext* pScale = nullptr;
  ~SOutput() {
    avcodec_free_context(&pVideo);
    avcodec_free_context(&pAudio);
    av_frame_free(&pFrame);
    av_packet_free(&pPacket);
    sws_freeContext(pScale);
    if (pFormat != nullptr) {
      // Freeing the format context does not close its file, so the file is closed first, while pb
      // can still be reached.
      if (pFormat->pb != nullptr) avio_closep(&pFormat->pb);
      avformat_free_context(pFormat);
    }
  }
};

// Moves finished packets from an encoder to the file. One frame may yield no packet or several, so
// it loops until the encoder wants more input (EAGAIN) or has been flushed to its end (EOF).
void Drain(SOutput& out, AVCodecContext* pCodec, AVStream* pStream) {
  for (;;) {
    const int r = avcodec_receive_packet(pCodec, out.pPacket);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) Fail("encoding failed");
    // The encoder stamps packets in its own time base, but writing the header may have given the
    // stream another one. Without this conversion the movie would play at the wrong speed.
    av_packet_rescale_ts(out.pPacket, pCodec->time_base, pStream->time_base);
    out.pPacket->stream_index = pStream->index;
    // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
    // the next round.
    if (av_interleaved_write_frame(out.pFormat, out.pPacket) < 0) Fail("writing a packet failed");
  }
}

// A null frame tells the encoder that no more input comes, and the drain then collects what it
// still held back. Draining after each frame also keeps the encoder ready to accept the next.
void Encode(SOutput& out, AVCodecContext* pCodec, AVStream* pStream, AVFrame* pFrame) {
  if (avcodec_send_frame(pCodec, pFrame) < 0) Fail("the encoder refused a frame");
  Drain(out, pCodec, pStream);
}

AVCodecContext* OpenEncoder(AVCodecID id) {
  const AVCodec* pCodec = avcodec_find_encoder(id);
  if (pCodec == nullptr) Fail(std::string("no encoder for ") + avcodec_get_name(id));
  AVCodecContext* pContext = avcodec_alloc_context3(pCodec);
  if (pContext == nullptr) Fail("out of memory");
  pContext->thread_count = 1;
  return pContext;
}

}  // namespace

uint32_t MovieBarColour(uint32_t dwBar) { return kBarColours[dwBar & 7]; }

uint32_t ReadMovieBars(const uint8_t* pPixels, uint32_t dwWidth, uint32_t dwHeight, uint32_t dwPitch,
                       uint32_t dwPixelBytes, uint32_t dwRow) {
  // Samples the middle of each band: for a height of 180, row 60 of rows 0 to 119 and row 150 of
  // rows 120 to 179.
  const uint32_t dwY = dwRow == 0 ? dwHeight / 3 : dwHeight * 5 / 6;
  uint32_t dwValue = 0;
  for (uint32_t dwBar = 0; dwBar < 8; ++dwBar) {
    // The centre of the bar, away from edges blurred by compression: for a width of 320 the
    // columns are 20, 60 and so on up to 300.
    const uint32_t dwX = (2 * dwBar + 1) * dwWidth / 16;
    const uint8_t* p = pPixels + static_cast<size_t>(dwY) * dwPitch + static_cast<size_t>(dwX) * dwPixelBytes;
    // Taking the brightest channel makes the test independent of hue and channel order. The limit
    // of 112 lies midway between the unlit 24 and the weakest lit peak of 200.
    const uint8_t byBrightest = std::max({p[0], p[1], p[2]});
    dwValue = (dwValue << 1) | (byBrightest > 112 ? 1u : 0u);
  }
  return dwValue;
}

void WriteMovieFile(const std::filesystem::path& path, const S_MOVIE_SPEC& spec) {
  av_log_set_level(AV_LOG_ERROR);
  // These values serve as divisors later on, in the bar layout and in the time bases, so zero must
  // stop here.
  if (spec.dwWidth == 0 || spec.dwHeight == 0 || spec.nRateNum <= 0 || spec.nRateDen <= 0) Fail("bad movie shape");
  SOutput out;
  if (avformat_alloc_output_context2(&out.pFormat, nullptr, "asf", path.c_str()) < 0 || out.pFormat == nullptr) {
    Fail("no ASF writer");
  }
  out.pFrame = av_frame_alloc();
  out.pPacket = av_packet_alloc();
  if (out.pFrame == nullptr || out.pPacket == nullptr) Fail("out of memory");
  // One tick lasts one frame (1001/60000 s by default), so a picture's timestamp is simply its
  // frame number.
  const AVRational frameBase{spec.nRateDen, spec.nRateNum};

  if (spec.bVideo) {
    out.pVideo = OpenEncoder(AV_CODEC_ID_WMV2);
    out.pVideo->width = static_cast<int>(spec.dwWidth);
    out.pVideo->height = static_cast<int>(spec.dwHeight);
    out.pVideo->pix_fmt = AV_PIX_FMT_YUV420P;
    out.pVideo->time_base = frameBase;
    out.pVideo->framerate = AVRational{spec.nRateNum, spec.nRateDen};
    out.pVideo->gop_size = 12;
    // Twelve bits a second for each pixel of the picture: 320 x 180 gives 691200 bits a second.
    out.pVideo->bit_rate = static_cast<int64_t>(spec.dwWidth) * spec.dwHeight * 12;
    // Must be set before the encoder opens, since it makes the encoder put its set-up data in the
    // stream parameters instead of in the packets.
    if (out.pFormat->oformat->flags & AVFMT_GLOBALHEADER) out.pVideo->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(out.pVideo, out.pVideo->codec, nullptr) < 0) Fail("the video encoder did not open");
    out.pVideoStream = avformat_new_stream(out.pFormat, nullptr);
    if (out.pVideoStream == nullptr) Fail("out of memory");
    out.pVideoStream->time_base = frameBase;
    out.pVideoStream->avg_frame_rate = AVRational{spec.nRateNum, spec.nRateDen};
    // Copied only after opening, because the encoder fills in its set-up data then.
    avcodec_parameters_from_context(out.pVideoStream->codecpar, out.pVideo);
    out.pScale = sws_getContext(out.pVideo->width, out.pVideo->height, AV_PIX_FMT_RGB24, out.pVideo->width,
                                out.pVideo->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (out.pScale == nullptr) Fail("no picture converter");
  }
  if (spec.bTone) {
    out.pAudio = OpenEncoder(AV_CODEC_ID_WMAV2);
    // Planar floats: each channel has its own plane, which the sample loop below relies on.
    out.pAudio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    out.pAudio->sample_rate = kToneRate;
    av_channel_layout_default(&out.pAudio->ch_layout, 2);
    out.pAudio->bit_rate = 128000;
    out.pAudio->time_base = AVRational{1, static_cast<int>(kToneRate)};
    if (out.pFormat->oformat->flags & AVFMT_GLOBALHEADER) out.pAudio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(out.pAudio, out.pAudio->codec, nullptr) < 0) Fail("the sound encoder did not open");
    out.pAudioStream = avformat_new_stream(out.pFormat, nullptr);
    if (out.pAudioStream == nullptr) Fail("out of memory");
    out.pAudioStream->time_base = AVRational{1, static_cast<int>(kToneRate)};
    avcodec_parameters_from_context(out.pAudioStream->codecpar, out.pAudio);
  }
  if (out.pVideo == nullptr && out.pAudio == nullptr) Fail("a movie needs a picture or a sound");

  // Opening truncates an existing file, so it waits until the encoders are ready and a failed
  // set-up leaves the old file alone.
  if (avio_open(&out.pFormat->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) Fail("cannot write " + path.string());
  if (avformat_write_header(out.pFormat, nullptr) < 0) Fail("the header was not written");

  // The tone's length in samples, matched to the pictures: 30 frames at 60000/1001 give 30 x 44100
  // x 1001 / 60000 = 22072.05, rounded to 22072.
  const int64_t nToneSamples =
      av_rescale(static_cast<int64_t>(spec.dwFrames), static_cast<int64_t>(kToneRate) * spec.nRateDen, spec.nRateNum);
  uint32_t dwFrame = 0;
  int64_t nSample = 0;
  std::vector<uint8_t> rgb;
  for (;;) {
    const bool bMoreVideo = out.pVideo != nullptr && dwFrame < spec.dwFrames;
    const bool bMoreAudio = out.pAudio != nullptr && nSample < nToneSamples;
    if (!bMoreVideo && !bMoreAudio) break;
    // The stream that stands earlier goes next, so the file is interleaved by time.
    const bool bVideoNext =
        bMoreVideo && (!bMoreAudio || av_compare_ts(dwFrame, frameBase, nSample, out.pAudio->time_base) <= 0);
    // One frame object serves both streams. This drops the last buffer and resets the fields, so
    // picture settings do not leak into a sound frame, and the encoder may keep its own reference
    // to the old data.
    av_frame_unref(out.pFrame);
    if (bVideoNext) {
      out.pFrame->format = AV_PIX_FMT_YUV420P;
      out.pFrame->width = out.pVideo->width;
      out.pFrame->height = out.pVideo->height;
      if (av_frame_get_buffer(out.pFrame, 0) < 0) Fail("out of memory");
      PaintFrame(&rgb, spec.dwWidth, spec.dwHeight, dwFrame, spec.dwTag);
      const uint8_t* apSource[1] = {rgb.data()};
      const int anSourceStride[1] = {static_cast<int>(spec.dwWidth * 3)};
      sws_scale(out.pScale, apSource, anSourceStride, 0, out.pVideo->height, out.pFrame->data, out.pFrame->linesize);
      out.pFrame->pts = dwFrame++;
      Encode(out, out.pVideo, out.pVideoStream, out.pFrame);
    } else {
      // The last block is usually only partly tone. With a frame size of 2048 and 22072 samples,
      // the eleventh block holds 1592 samples of tone and 456 of silence.
      const int nCount = static_cast<int>(std::min<int64_t>(out.pAudio->frame_size, nToneSamples - nSample));
      out.pFrame->format = AV_SAMPLE_FMT_FLTP;
      out.pFrame->sample_rate = kToneRate;
      out.pFrame->nb_samples = out.pAudio->frame_size;
      av_channel_layout_copy(&out.pFrame->ch_layout, &out.pAudio->ch_layout);
      if (av_frame_get_buffer(out.pFrame, 0) < 0) Fail("out of memory");
      for (int c = 0; c < 2; ++c) {
        auto* pSamples = reinterpret_cast<float*>(out.pFrame->data[c]);
        for (int i = 0; i < out.pAudio->frame_size; ++i) {
          // Time runs from the movie's start, not the block's, so the sine continues without a
          // click between blocks.
          const double t = static_cast<double>(nSample + i) / kToneRate;
          pSamples[i] = i < nCount ? static_cast<float>(0.3 * std::sin(2.0 * M_PI * kToneHz * t)) : 0.0f;
        }
      }
      out.pFrame->pts = nSample;
      nSample += out.pAudio->frame_size;
      Encode(out, out.pAudio, out.pAudioStream, out.pFrame);
    }
  }
  // Both encoders are flushed before the trailer, or the packets they still hold would be lost.
  if (out.pVideo != nullptr) Encode(out, out.pVideo, out.pVideoStream, nullptr);
  if (out.pAudio != nullptr) Encode(out, out.pAudio, out.pAudioStream, nullptr);
  if (av_write_trailer(out.pFormat) < 0) Fail("the trailer was not written");
}

std::vector<uint8_t> BuildMovieFile(const S_MOVIE_SPEC& spec) {
  // The process number and this counter together keep temporary names apart between processes and
  // between threads of one process.
  static std::atomic<uint32_t> s_dwSerial{0};
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tv_movie_" + std::to_string(::getpid()) + "_" + std::to_string(++s_dwSerial) +
                                      ".wmv");
  try {
    WriteMovieFile(path, spec);
  } catch (...) {
    // The error code form of remove does not throw on a failed removal, so the original exception
    // is the one that reaches the caller.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return bytes;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DamagedMovieFiles() {
  S_MOVIE_SPEC spec;
  spec.dwFrames = 12;
  spec.bTone = true;
  const std::vector<uint8_t> whole = BuildMovieFile(spec);
  // The header object: a 16-byte GUID, its 64-bit size, a 32-bit object count and two
  // reserved bytes, then its objects; the data object (50 bytes before its packets)
  // follows it.
  auto get64 = [&](size_t nAt) {
    uint64_t qw = 0;
    for (int i = 7; i >= 0; --i) qw = qw << 8 | whole[nAt + static_cast<size_t>(i)];
    return qw;
  };
  // Overwrites nBytes bytes in place, lowest byte first, and leaves the length unchanged.
  auto put = [](std::vector<uint8_t>* pBytes, size_t nAt, uint64_t qwValue, int nBytes) {
    for (int i = 0; i < nBytes; ++i) (*pBytes)[nAt + static_cast<size_t>(i)] = static_cast<uint8_t>(qwValue >> (8 * i));
  };
  const size_t nHeader = static_cast<size_t>(get64(16));
  const size_t nPackets = nHeader + 50;
  // The edits below index up to these offsets, so a file laid out differently is refused first.
  if (nHeader < 30 || nPackets >= whole.size()) throw std::runtime_error("movie writer: unexpected header size");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  files.emplace_back("empty", std::vector<uint8_t>{});
  files.emplace_back("cut_in_header", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(nHeader / 2)));
  files.emplace_back("cut_in_packets",
                     std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>((nPackets + whole.size()) / 2)));
  std::vector<uint8_t> bytes = whole;
  put(&bytes, 16, whole.size() + 4096, 8);
  files.emplace_back("header_size_past_end", bytes);
  bytes = whole;
  // 30 is the size of the fixed fields alone (16 + 8 + 4 + 2), so the header claims no room for
  // the objects it still counts.
  put(&bytes, 16, 30, 8);
  files.emplace_back("header_size_30", bytes);
  bytes = whole;
  put(&bytes, 24, 0xFFFFFFFFu, 4);
  files.emplace_back("object_count_huge", bytes);
  bytes = whole;
  // Starts behind the fixed fields, so the header's identifier, size and count stay valid and the
  // damage lies within its objects.
  for (size_t i = 30; i < nHeader; i += 13) bytes[i] ^= 0x5A;
  files.emplace_back("header_scrambled", bytes);
  bytes = whole;
  // The header stays intact, so a reader gets as far as the packets before it meets damage.
  for (size_t i = nPackets + 20; i < bytes.size(); i += 7) bytes[i] ^= 0xA5;
  files.emplace_back("packets_scrambled", bytes);
  return files;
}

}  // namespace tools
