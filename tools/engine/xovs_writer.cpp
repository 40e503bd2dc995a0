/*
 * Generates tone PCM, encodes it to Ogg Vorbis in memory and wraps the bytes in an XOVS header
 * with a scrambled start. MakeXovsStream runs the three steps in that order, each handing its
 * buffer to the next, and XovsPlainOgg undoes the wrapping so the encoded bytes can be compared.
 * The functions share no state. XovsCatalogue only describes streams; it encodes nothing itself.
 */
#include "tools/engine/xovs_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/sound/streams/xovs_scramble.h"

namespace tools {

std::vector<int16_t> MakeXovsTonePcm(const XovsToneSpec& spec) {
  std::vector<int16_t> pcm(static_cast<size_t>(spec.dwFrames) * spec.dwChannels);
  // Leaves full-length silence; a zero rate would otherwise reach the modulo and the division
  // below.
  if (spec.dwRate == 0) return pcm;
  // Integer division: 22050 gives 220 frames, 44100 gives 441.
  const uint32_t dwMarkerFrames = spec.dwRate / 100;  // 10 ms
  for (uint32_t f = 0; f < spec.dwFrames; ++f) {
    const bool bMarker = f % spec.dwRate < dwMarkerFrames;
    for (uint32_t c = 0; c < spec.dwChannels; ++c) {
      double v;
      if (bMarker) {
        // The sign flips every 20 frames, so one period is 40 frames: about 1102 Hz at a rate of
        // 44100.
        v = ((f / 20) & 1) ? 0.8 : -0.8;  // a square burst at each second's start
      } else {
        // Channel 0 gets 220 Hz, channel 1 330 Hz, channel 2 440 Hz, so swapped channels can be
        // told apart.
        const double dFrequency = 220.0 * (1.0 + c * 0.5);
        v = 0.4 * std::sin(2.0 * std::numbers::pi * dFrequency * f / spec.dwRate);
      }
      pcm[static_cast<size_t>(f) * spec.dwChannels + c] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
  }
  return pcm;
}

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& pcm, uint32_t dwChannels, uint32_t dwRate,
                                     float fQuality, uint32_t dwSerial) {
  std::vector<uint8_t> out;
  if (dwChannels == 0 || dwRate == 0) return out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // On refusal only vi has been set up, so it alone is cleared.
  if (vorbis_encode_init_vbr(&vi, static_cast<long>(dwChannels), static_cast<long>(dwRate), fQuality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, static_cast<int>(dwSerial));
  ogg_page og;
  ogg_packet op;
  auto putPage = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  {
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    // The flush after the three header packets closes their page, since Vorbis audio has to begin
    // on a fresh page.
    ogg_stream_packetin(&os, &code);
    while (ogg_stream_flush(&os, &og) != 0) putPage(og);
  }
  const size_t nFrames = pcm.size() / dwChannels;
  constexpr size_t kChunk = 1024;
  size_t nDone = 0;
  bool bEnd = false;
  while (!bEnd) {
    // 2205 frames go in as 1024, 1024 and 157; the next pass gets n == 0, which marks the end of
    // the input.
    const size_t n = std::min(kChunk, nFrames - nDone);
    if (n == 0) {
      // Writing 0 samples tells libvorbis the input is over, so it releases the remaining blocks
      // and marks the last packet as end of stream.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** ppBuffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t f = 0; f < n; ++f)
        for (uint32_t c = 0; c < dwChannels; ++c)
          ppBuffer[c][f] = static_cast<float>(pcm[(nDone + f) * dwChannels + c]) / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      nDone += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          putPage(og);
          if (ogg_page_eos(&og)) bEnd = true;
        }
      }
    }
    // Pageout holds back pages that are not full, so the last pass flushes the rest. Setting bEnd
    // here ends the loop even if no end-of-stream page was seen.
    if (n == 0) {
      while (ogg_stream_flush(&os, &og) != 0) {
        putPage(og);
        if (ogg_page_eos(&og)) bEnd = true;
      }
      bEnd = true;
    }
  }
  // vi goes last because the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<uint8_t> WrapXovs(const std::vector<uint8_t>& ogg, uint32_t dwLoopStart, uint32_t dwChannelMask) {
  std::vector<uint8_t> out(kXovsDataOffset + ogg.size(), 0);
  std::memcpy(out.data(), "XOVS", 4);
  // Little-endian whatever the host: 44100 (0xAC44) is stored as 44 AC 00 00.
  const auto put32 = [&out](uint32_t dwOffset, uint32_t dwValue) {
    for (int i = 0; i < 4; ++i) out[dwOffset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
  };
  put32(kXovsLengthOffset, static_cast<uint32_t>(ogg.size()));
  put32(kXovsLoopStartOffset, dwLoopStart);
  put32(kXovsChannelMaskOffset, dwChannelMask);
  if (!ogg.empty()) std::memcpy(out.data() + kXovsDataOffset, ogg.data(), ogg.size());
  // Scrambles the copy in out, so the caller's ogg stays plain. The last argument must match the
  // one XovsPlainOgg passes.
  XovsScramble(out.data() + kXovsDataOffset, ogg.size(), 0);
  return out;
}

std::vector<uint8_t> MakeXovsStream(const XovsToneSpec& spec) {
  const std::vector<uint8_t> ogg =
      EncodeOggVorbis(MakeXovsTonePcm(spec), spec.dwChannels, spec.dwRate, spec.fQuality, spec.dwSerial);
  // A failed encode gives an empty result, not a bare header.
  if (ogg.empty()) return {};
  return WrapXovs(ogg, spec.dwLoopStart, spec.dwChannelMask);
}

std::vector<uint8_t> XovsPlainOgg(const std::vector<uint8_t>& stream) {
  // A stream of exactly 32 bytes passes and gives empty data. The length field is not consulted:
  // everything after the header is returned.
  if (stream.size() < kXovsDataOffset) return {};
  std::vector<uint8_t> ogg(stream.begin() + kXovsDataOffset, stream.end());
  XovsUnscramble(ogg.data(), ogg.size(), 0);
  return ogg;
}

std::vector<XovsCatalogueEntry> XovsCatalogue() {
  std::vector<XovsCatalogueEntry> entries;
  auto add = [&entries](const char* pName, uint32_t ch, uint32_t rate, uint32_t frames, uint32_t loop, uint32_t mask,
                        uint32_t serial) {
    XovsToneSpec spec;
    spec.dwChannels = ch;
    spec.dwRate = rate;
    spec.dwFrames = frames;
    spec.dwLoopStart = loop;
    spec.dwChannelMask = mask;
    spec.dwSerial = serial;
    entries.push_back({pName, spec});
  };
  add("mono_22050", 1, 22050, 22050, 0, 0, 11);
  // 2.5 seconds, looping from 0.5 seconds in.
  add("stereo_44100_loop", 2, 44100, 110250, 22050, 0, 12);
  // Six channels at 32,000 Hz: libvorbisenc leaks a block setting up 5.1 at 44,100 Hz
  // and above.
  add("six_32000", 6, 32000, 16000, 0, 0, 13);
  add("stereo_49152_loop", 2, 49152, 29491, 1000, 0, 14);
  return entries;
}

}  // namespace tools
