// The DSP through its ports on a bare machine with a DMA controller: the
// reset protocol, the busy bit, DMA output timing to the byte, interrupts,
// ADPCM, silence, input from the microphone and the speaker gate.
#include "pc/devices/sb/sb_dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pc/devices/dma/dma8237.h"
#include "pc/devices/sb/adpcm.h"
#include "pc/host/wav_file.h"
#include "pc/machine/machine.h"

using namespace kova;

namespace {
constexpr std::uint16_t kBase = 0x220;
constexpr std::uint32_t kBuffer = 0x30000;

struct Rig {
  Machine m;
  Dma8237 dma{m.scheduler(), m.memory()};
  SbDsp dsp{m.scheduler(), m.audio(), IrqLine(m.pic(), 7), DmaChannel(dma, 1), SbDspConfig{}};
  Rig() {
    dma.attach(m.io());
    dsp.attach(m.io());
    dsp.set_logging(true);
  }
  void reset() {
    m.out(kBase + 6, 1);
    m.spend(ticks_from_us(10));
    m.out(kBase + 6, 0);
    m.spend(ticks_from_us(100));
    m.in(kBase + 0xA);
  }
  void write(std::uint8_t v) {
    while (m.in(kBase + 0xC) & 0x80) {
    }
    m.out(kBase + 0xC, v);
  }
  void channel(std::uint16_t count, std::uint8_t mode) {
    m.out(0x0A, 0x05);
    m.out(0x0B, mode);
    m.out(0x0C, 0);
    m.out(0x02, 0);
    m.out(0x02, 0);
    m.out(0x83, 0x03);
    m.out(0x03, std::uint8_t(count));
    m.out(0x03, std::uint8_t(count >> 8));
    m.out(0x0A, 0x01);
  }
  void block(std::uint8_t command, std::uint16_t bytes) {
    write(command);
    write(std::uint8_t(bytes - 1));
    write(std::uint8_t((bytes - 1) >> 8));
  }
  // A block of `bytes` at 10000 samples a second, through a channel over
  // exactly those bytes in `channel_mode`.
  void start(std::uint8_t channel_mode, std::uint8_t command, std::uint16_t bytes) {
    channel(std::uint16_t(bytes - 1), channel_mode);
    write(0x40);
    write(156);
    block(command, bytes);
  }
  std::uint16_t dma_address() {
    m.out(0x0C, 0);
    std::uint8_t lo = m.in(0x02);
    return std::uint16_t(lo | (m.in(0x02) << 8));
  }
};
}  // namespace

TEST(SbDsp, ResetAnswers0xAAAfterAShortWaitAndTheWriteBufferIsBusyAfterEachByte) {
  Rig r;
  r.m.out(kBase + 6, 1);
  r.m.out(kBase + 6, 0);
  EXPECT_EQ(r.m.in(kBase + 0xE) & 0x80, 0) << "not yet";
  r.m.spend(ticks_from_us(50));
  EXPECT_EQ(r.m.in(kBase + 0xE) & 0x80, 0x80);
  EXPECT_EQ(r.m.in(kBase + 0xA), 0xAA);
  EXPECT_EQ(r.m.in(kBase + 0xE) & 0x80, 0);
  EXPECT_EQ(r.m.in(kBase + 0xC) & 0x80, 0);
  r.m.out(kBase + 0xC, 0xE1);
  EXPECT_EQ(r.m.in(kBase + 0xC) & 0x80, 0x80);
  r.m.spend(ticks_from_us(3));
  EXPECT_EQ(r.m.in(kBase + 0xC) & 0x80, 0);
  EXPECT_EQ(r.m.in(kBase + 0xA), 3);  // version 3.02
  EXPECT_EQ(r.m.in(kBase + 0xA), 2);
}

TEST(SbDsp, EightBitOutputMovesEachByteAtItsSampleTimeAndInterruptsAtTheLast) {
  Rig r;
  r.reset();
  for (int i = 0; i < 100; ++i) r.m.memory().write8(kBuffer + std::uint32_t(i), std::uint8_t(100 + i));
  r.channel(99, 0x49);  // single cycle read
  r.write(0x40);
  r.write(156);  // 100 us per sample
  r.block(0x14, 100);
  Ticks start = r.dsp.blocks().back().start;
  r.m.run_until(start + ticks_from_us(100 * 50) + 1);  // samples 0 to 50 are due
  EXPECT_EQ(r.dma_address(), 51);
  EXPECT_FALSE(r.dsp.irq_asserted());
  r.m.run_until(start + ticks_from_us(100 * 99) - 2);
  EXPECT_FALSE(r.dsp.irq_asserted());
  r.m.run_until(start + ticks_from_us(100 * 99) + 1);
  EXPECT_TRUE(r.dsp.irq_asserted());
  EXPECT_TRUE(r.m.pic().master().irr & 0x80) << "line 7 requested (masked at the controller)";
  r.m.in(kBase + 0xE);
  EXPECT_FALSE(r.dsp.irq_asserted());
  EXPECT_FALSE(r.m.pic().master().irr & 0x80);
  ASSERT_EQ(r.dsp.played().size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(r.dsp.played()[std::size_t(i)], 100 + i);
}

TEST(SbDsp, ABlockStartedFromTheInterruptContinuesOnTheSampleGrid) {
  Rig r;
  r.reset();
  r.channel(2047, 0x59);  // auto-initialise over 2048 bytes
  r.write(0x40);
  r.write(206);  // 50 us
  r.block(0x14, 10);
  Ticks start = r.dsp.blocks().back().start;
  while (!r.dsp.irq_asserted()) r.m.spend(kIoCycleTicks);
  r.m.in(kBase + 0xE);
  r.block(0x14, 10);
  EXPECT_EQ(r.dsp.blocks().back().start, start + ticks_from_us(500));  // exactly 10 periods on
  r.m.spend(ticks_from_ms(2));
  EXPECT_EQ(r.dsp.played().size(), 20u);
  EXPECT_EQ(r.dma_address(), 20);
}

TEST(SbDsp, SilenceThenInterruptAndHalt) {
  Rig r;
  r.reset();
  r.write(0x40);
  r.write(0x7F);
  r.block(0x80, 258);  // the probe's silence: 258 samples of 129 us
  r.m.spend(ticks_from_us(129 * 256));
  EXPECT_FALSE(r.dsp.irq_asserted());
  r.m.spend(ticks_from_us(129 * 2));
  EXPECT_TRUE(r.dsp.irq_asserted());
  EXPECT_EQ(r.dsp.played().size(), 258u);
  // 0xD0 halts a DMA block where it stands.
  r.m.in(kBase + 0xE);
  r.channel(2047, 0x59);
  r.block(0x14, 1000);
  r.m.spend(ticks_from_us(129 * 10));
  r.write(0xD0);
  std::uint16_t at = r.dma_address();
  r.m.spend(ticks_from_ms(50));
  EXPECT_EQ(r.dma_address(), at);
  r.write(0xD4);
  r.m.spend(ticks_from_ms(5));
  EXPECT_GT(r.dma_address(), at);
}

TEST(SbDsp, AdpcmDecoderSteps) {
  // Hand-computed: from a reference of 128, code +7 adds 7 and doubles the
  // step; code 0 adds half a step (1) and halves it again; -5 subtracts 5 + 0.
  AdpcmDecoder d;
  d.reference(128);
  EXPECT_EQ(d.decode(AdpcmFormat::k4Bit, 0x70, 0), 135);
  EXPECT_EQ(d.step(), 2);
  EXPECT_EQ(d.decode(AdpcmFormat::k4Bit, 0x70, 1), 136);
  EXPECT_EQ(d.step(), 1);
  EXPECT_EQ(d.decode(AdpcmFormat::k4Bit, 0xD0, 0), 131);
  EXPECT_EQ(d.step(), 2);
  // 2-bit codes count in steps of four.
  d.reference(128);
  EXPECT_EQ(d.decode(AdpcmFormat::k2Bit, 0x40, 0), 132);
  // Clamped at the ends of the 8-bit range.
  d.reference(250);
  EXPECT_EQ(d.decode(AdpcmFormat::k4Bit, 0x77, 0), 255);
}

TEST(SbDsp, AdpcmBlockWithReferenceByteDecodesItsCodes) {
  Rig r;
  r.reset();
  std::uint8_t data[3] = {128, 0x70, 0xD0};
  r.m.memory().write_block(kBuffer, data, 3);
  r.channel(2, 0x49);
  r.write(0x40);
  r.write(156);
  r.block(0x75, 3);
  r.m.spend(ticks_from_ms(2));
  EXPECT_EQ(r.dsp.played(), (std::vector<std::uint8_t>{128, 135, 136, 131, 132}));
  EXPECT_TRUE(r.dsp.irq_asserted());
}

namespace {
// A 16-bit WAV of `n` samples of a sine at `hz`, half of full scale.
WavData tone_wav(int rate, double hz, int n) {
  WavData wav;
  wav.rate = rate;
  wav.channels = 1;
  wav.bits = 16;
  for (int i = 0; i < n; ++i) {
    auto v = std::int16_t(std::lround(16384.0 * std::sin(2 * M_PI * hz * i / rate)));
    wav.raw.push_back(std::uint8_t(v));
    wav.raw.push_back(std::uint8_t(std::uint16_t(v) >> 8));
  }
  return wav;
}

// Records `n` bytes at time constant `tc` with the microphone cued to the
// recording's first sample; the bytes the DMA stored.
std::vector<std::uint8_t> record(Rig& r, const WavData& wav, std::uint8_t tc, std::uint16_t n) {
  r.dsp.set_microphone(Microphone(wav));
  r.dsp.cue_microphone();
  r.reset();
  r.channel(std::uint16_t(n - 1), 0x45);  // single cycle write
  r.write(0x40);
  r.write(tc);
  r.block(0x24, n);
  r.m.spend(ticks_from_us(std::int64_t(n + 10) * (256 - tc)));
  EXPECT_EQ(r.dsp.microphone().start(), r.dsp.blocks().back().start);
  std::vector<std::uint8_t> got(n);
  for (std::uint16_t i = 0; i < n; ++i) got[i] = r.m.memory().read8(kBuffer + i);
  return got;
}

// Pearson correlation of the recorded codes with the tone at the DSP's
// sampling instants (one every `period_us` from the tone's start).
double correlation_with_tone(const std::vector<std::uint8_t>& got, double hz, int period_us) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  const double n = double(got.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    const double x = got[k], y = std::sin(2 * M_PI * hz * double(k) * period_us * 1e-6);
    sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
  }
  return (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
}
}  // namespace

// The DSP takes the microphone's band-limited signal at its own sampling
// instants: at the file's own rate, the file's samples one after another;
// at another rate, the signal between them (a 3 kHz tone at 11025 Hz taken
// at the 11111 Hz of time constant 166); and no alias of a tone above the
// DSP's Nyquist frequency.
TEST(SbDsp, InputTakesTheMicrophoneSignalAtItsSamplingInstants) {
  {
    Rig r;
    WavData wav;
    wav.rate = 10000;  // exactly the DSP's rate at time constant 156
    wav.channels = 1;
    wav.bits = 8;
    for (int i = 0; i < 20000; ++i) wav.raw.push_back(std::uint8_t(i * 7));
    const auto got = record(r, wav, 156, 1000);
    EXPECT_EQ(got, std::vector<std::uint8_t>(wav.raw.begin(), wav.raw.begin() + 1000));
    EXPECT_TRUE(r.dsp.irq_asserted());
  }
  {
    Rig r;
    const auto got = record(r, tone_wav(11025, 3000.0, 11025), 166, 8000);
    EXPECT_GE(correlation_with_tone(got, 3000.0, 90), 0.99);
  }
  {
    Rig r;  // 8 kHz at 44100 Hz, taken at 11111 Hz, would come back at 3111 Hz
    const auto got = record(r, tone_wav(44100, 8000.0, 44100), 166, 8000);
    EXPECT_LE(*std::max_element(got.begin() + 100, got.end()), 129);
    EXPECT_GE(*std::min_element(got.begin() + 100, got.end()), 127);
  }
}

TEST(SbDsp, SpeakerGatesWhatTheBusHears) {
  Rig r;
  MemoryAudioSink sink;
  r.m.audio().set_sink(&sink);
  r.reset();
  r.m.memory().fill(kBuffer, 0xFF, 2048);
  r.channel(2047, 0x59);
  r.write(0x40);
  r.write(206);
  r.block(0x14, 2000);
  r.m.run_until(r.m.now() + ticks_from_ms(50));
  r.m.audio().render_until(r.m.now());
  for (auto s : sink.samples()) ASSERT_EQ(s, 0) << "speaker off after a reset";
  r.write(0xD1);
  r.m.run_until(r.m.now() + ticks_from_ms(20));
  r.m.audio().render_until(r.m.now());
  EXPECT_NEAR(sink.samples().back(), 32767.0 * 127 / 128, 2);
}

// Commands answered through the read buffer: 0xE0 gives its argument's
// complement, 0xD8 the speaker's state.
TEST(SbDsp, IdentificationAndSpeakerStatus) {
  struct Case {
    std::vector<std::uint8_t> commands;
    std::uint8_t answer;
  } cases[] = {
      {{0xE0, 0x5A}, 0xA5}, {{0xE0, 0x00}, 0xFF}, {{0xD8}, 0x00}, {{0xD1, 0xD8}, 0xFF}, {{0xD1, 0xD3, 0xD8}, 0x00},
  };
  for (const Case& c : cases) {
    Rig r;
    r.reset();
    for (std::uint8_t b : c.commands) r.write(b);
    r.m.spend(ticks_from_us(10));
    EXPECT_EQ(r.m.in(kBase + 0xE) & 0x80, 0x80) << int(c.commands[0]);
    EXPECT_EQ(r.m.in(kBase + 0xA), c.answer) << int(c.commands[0]);
    EXPECT_EQ(r.m.in(kBase + 0xE) & 0x80, 0) << "one answer only";
  }
}

// The decoders as the DSP plays them, from a reference byte of 128, against
// samples reckoned by hand from the rules in adpcm.h: steps doubling at the
// format's limit and halving at 0, held to 1 ... 8, and samples held to
// 0 ... 255. The 2.6-bit format's third code counts twice its one bit.
TEST(SbDsp, AdpcmDecodersKeepTheirStepWithinItsLimits) {
  struct Case {
    const char* name;
    std::uint8_t command;
    std::vector<std::uint8_t> data;  // after the reference byte
    std::vector<std::uint8_t> played;
  } cases[] = {
      {"4-bit",
       0x75,
       {0x44, 0x5C, 0x77, 0xFF, 0x00, 0x00, 0x0F, 0xFF, 0xF7, 0x77, 0x77},
       {128, 132, 136, 141, 132, 147, 177, 117, 57, 61, 63, 64, 64, 64, 57, 42, 12, 0, 60, 120, 180, 240, 255}},
      {"2.6-bit",
       0x77,
       {0x4D, 0x6D, 0xFF, 0x00, 0x0C, 0x6D, 0x6D, 0x6D, 0xFF, 0xFF, 0xFF, 0xFF},
       {128, 130, 133, 138, 145, 159, 179, 151, 123, 103, 107, 109, 110, 110, 113, 114, 117, 124, 134,
        148, 176, 196, 224, 252, 255, 227, 199, 179, 151, 123, 103, 75,  47,  27,  0,   0,   0}},
      {"2-bit", 0x17, {0x55, 0xFF, 0x00, 0x01, 0xFF, 0x55, 0x55}, {128, 132, 144, 168, 216, 168, 120, 72,  24, 40,
                                                                   48,  52,  52,  52,  52,  52,  56,  44,  20, 0,
                                                                   0,   48,  96,  144, 192, 240, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.reset();
    std::vector<std::uint8_t> image = {128};
    image.insert(image.end(), c.data.begin(), c.data.end());
    r.m.memory().write_block(kBuffer, image.data(), image.size());
    r.start(0x49, c.command, std::uint16_t(image.size()));
    r.m.spend(ticks_from_ms(10));
    EXPECT_EQ(r.dsp.played(), c.played);
    EXPECT_TRUE(r.dsp.irq_asserted());
  }
}

// A block without a reference byte goes on from the sample and step where
// the previous block left the decoder.
TEST(SbDsp, AdpcmBlockWithoutReferenceContinuesTheDecoder) {
  Rig r;
  r.reset();
  const std::uint8_t first[] = {128, 0x44, 0x5C, 0x77}, second[] = {0xFF, 0x00};
  r.m.memory().write_block(kBuffer, first, 4);
  r.m.memory().write_block(kBuffer + 4, second, 2);
  r.channel(5, 0x49);
  r.write(0x40);
  r.write(156);
  r.block(0x75, 4);
  r.m.spend(ticks_from_ms(2));
  r.m.in(kBase + 0xE);
  r.block(0x74, 2);
  r.m.spend(ticks_from_ms(2));
  EXPECT_EQ(r.dsp.played(), (std::vector<std::uint8_t>{128, 132, 136, 141, 132, 147, 177, 117, 57, 61, 63}));
}

// A channel set up the wrong way round: an output block finds nothing
// driven on the bus, so memory takes the floating bus's 0xFF and that is
// what plays; an input block's samples never reach memory. Either block
// still runs its length and interrupts.
TEST(SbDsp, ChannelProgrammedForTheWrongDirection) {
  Rig r;
  r.reset();
  r.m.memory().fill(kBuffer, 0x33, 16);
  r.start(0x45, 0x14, 16);  // the channel writes: device to memory
  r.m.spend(ticks_from_ms(3));
  EXPECT_EQ(r.dsp.played(), std::vector<std::uint8_t>(16, 0xFF));
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(r.m.memory().read8(kBuffer + i), 0xFF) << i;
  EXPECT_TRUE(r.dsp.irq_asserted());

  Rig in;
  WavData wav;
  wav.rate = 10000;
  wav.channels = 1;
  wav.bits = 8;
  wav.raw.assign(20000, 0x10);
  in.dsp.set_microphone(Microphone(wav));
  in.reset();
  in.m.memory().fill(kBuffer, 0x33, 16);
  in.start(0x49, 0x24, 16);  // the channel reads: memory to device
  in.m.spend(ticks_from_ms(3));
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(in.m.memory().read8(kBuffer + i), 0x33) << i;
  EXPECT_EQ(in.dma_address(), 16);
  EXPECT_TRUE(in.dsp.irq_asserted());
}

// While the reset line is high, and until 0xAA is ready about 40 us after it
// falls, the DSP is busy and takes no command; a reset empties the read
// buffer and stops the block that was playing.
TEST(SbDsp, ResetTimingAndTheBusyBit) {
  Rig r;
  r.reset();
  r.write(0xE1);  // two version bytes wait
  r.channel(2047, 0x59);
  r.write(0x40);
  r.write(156);
  r.block(0x14, 1000);
  r.m.spend(ticks_from_ms(1));
  r.m.out(kBase + 6, 1);
  EXPECT_EQ(r.m.in(kBase + 0xC) & 0x80, 0x80);
  r.m.out(kBase + 0xC, 0xE1);  // ignored
  r.m.spend(ticks_from_us(100));
  EXPECT_EQ(r.m.in(kBase + 0xC) & 0x80, 0x80) << "busy as long as the line is high";
  const std::uint16_t stopped_at = r.dma_address();
  r.m.out(kBase + 6, 0);
  const Ticks fell = r.m.now();
  r.m.run_until(fell + ticks_from_us(35));
  EXPECT_EQ(r.m.in(kBase + 0xE) & 0x80, 0);
  EXPECT_EQ(r.m.in(kBase + 0xC) & 0x80, 0x80);
  r.m.run_until(fell + ticks_from_us(45));
  EXPECT_EQ(r.m.in(kBase + 0xC) & 0x80, 0);
  EXPECT_EQ(r.m.in(kBase + 0xE) & 0x80, 0x80);
  EXPECT_EQ(r.m.in(kBase + 0xA), 0xAA);
  EXPECT_EQ(r.m.in(kBase + 0xE) & 0x80, 0) << "the version bytes went with the reset";
  r.m.spend(ticks_from_ms(5));
  EXPECT_EQ(r.dma_address(), stopped_at);
  EXPECT_FALSE(r.dsp.irq_asserted());
  // Each byte written keeps the DSP busy for about two microseconds.
  r.m.out(kBase + 0xC, 0xD3);
  const Ticks wrote = r.m.now();
  r.m.run_until(wrote + ticks_from_us(2) - 1);
  EXPECT_EQ(r.m.io().read(kBase + 0xC) & 0x80, 0x80);
  r.m.run_until(wrote + ticks_from_us(2));
  EXPECT_EQ(r.m.io().read(kBase + 0xC) & 0x80, 0);
}
