/*
 * Builds WAV files byte by byte, then checks which ones is_pcm16_wav accepts and what
 * ring_with_volume does to their samples. The helpers nest: u16 and u32 write the number fields,
 * chunk puts an id and a size before a body, and riff puts the file header before the chunks.
 * samples and samples_at convert between 16-bit values and bytes, so the volume tests can state
 * their expectations as numbers. Some tests also run on the built-in rings, which are far longer
 * than the handmade files.
 */
#include "reminders/ring_wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/builtin_rings.h"

namespace vaskel {
namespace {

// Low byte first, as RIFF stores its numbers: 1000 (0x3E8) becomes E8 03 00 00. The cast to char
// keeps only the lowest eight bits of each shifted value.
std::string u32(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}
std::string u16(std::uint16_t value) { return {static_cast<char>(value), static_cast<char>(value >> 8)}; }

std::string chunk(std::string_view id, std::string_view body) {
  // The size field leaves out the pad byte: "abc" gets size 3 but takes 8 + 3 + 1 = 12 bytes, so
  // the next chunk starts at an even offset.
  std::string out = std::string(id) + u32(static_cast<std::uint32_t>(body.size())) + std::string(body);
  if (body.size() % 2 == 1) out += '\0';
  return out;
}

// A chunk whose header claims `size` bytes whatever its body holds.
std::string chunk_claiming(std::string_view id, std::uint32_t size, std::string_view body) {
  return std::string(id) + u32(size) + std::string(body);
}

std::string fmt_body(std::uint16_t tag, std::uint16_t bits) {
  // Two channels at 22050 Hz. With 16 bits the byte rate is 22050 * 2 * 16 / 8 = 88200 and one
  // frame takes 4 bytes.
  return u16(tag) + u16(2) + u32(22050) + u32(22050 * 2 * bits / 8) + u16(2 * bits / 8) + u16(bits);
}

// The RIFF size covers the WAVE mark and the chunks but not the 8 bytes before them, hence the 4.
std::string riff(std::string_view chunks) { return "RIFF" + u32(4 + chunks.size()) + "WAVE" + std::string(chunks); }

std::string samples(std::vector<std::int16_t> values) {
  std::string out;
  for (std::int16_t value : values) out += u16(static_cast<std::uint16_t>(value));
  return out;
}

// Reads without a bounds check: start + 2 * count must not exceed bytes.size(), so callers compare
// sizes first.
std::vector<std::int16_t> samples_at(std::string_view bytes, std::size_t start, std::size_t count) {
  std::vector<std::int16_t> out;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t at = start + 2 * index;
    // Without the unsigned char step, a byte of 0x80 or more would sign-extend over the other
    // half. FF FF joins to 0xFFFF, which the outer cast turns into -1.
    out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                            static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return out;
}

const std::string kPcm16Format = chunk("fmt ", fmt_body(1, 16));
// Enough silence that every file below reaches the 44 bytes a WAV needs.
const std::string kSilence = chunk("data", std::string(16, '\0'));

TEST(IsPcm16Wav, JudgesTheFormatChunk) {
  // Most rejected files are long enough that the 44-byte minimum is not what rejects them. The one
  // ending in "abc" has 12 + 38 + 3 = 53 bytes, so the walk over the chunks has to notice that no
  // full header is left. The file that is too short has a valid fmt chunk but only 12 + 24 = 36
  // bytes.
  struct Case {
    const char* what;
    std::string bytes;
    bool expected;
  } cases[] = {
      {"16-bit PCM", riff(kPcm16Format + kSilence), true},
      {"8-bit PCM", riff(chunk("fmt ", fmt_body(1, 8)) + kSilence), false},
      {"24-bit PCM", riff(chunk("fmt ", fmt_body(1, 24)) + kSilence), false},
      {"16-bit but not PCM (extensible)", riff(chunk("fmt ", fmt_body(0xFFFE, 16)) + kSilence), false},
      {"an odd-sized chunk before fmt is skipped with its pad byte",
       riff(chunk("LIST", "abc") + kPcm16Format + kSilence), true},
      {"a fmt chunk shorter than 16 bytes is skipped like any other",
       riff(chunk("fmt ", "12345678") + kPcm16Format + kSilence), true},
      {"the first chunk after WAVE has size 0", riff(chunk_claiming("LIST", 0, "") + kPcm16Format + kSilence), false},
      {"a chunk reaching past the end", riff(chunk_claiming("LIST", 1000, std::string(40, 'x'))), false},
      {"no fmt chunk at all", riff(chunk("data", std::string(40, '\0'))), false},
      {"fmt comes after the data", riff(kSilence + chunk("junk", std::string(20, 'j')) + kPcm16Format), true},
      {"fewer than 8 bytes left for a header", riff(chunk("junk", std::string(30, 'j')) + "abc"), false},
      {"no RIFF mark", "RIFX" + riff(kPcm16Format + kSilence).substr(4), false},
      {"no WAVE mark", riff(kPcm16Format + kSilence).replace(8, 4, "AVI "), false},
      {"shorter than 44 bytes", riff(kPcm16Format), false},
      {"an MP3 file", "ID3\x04" + std::string(200, '\x55'), false},
      {"empty", "", false},
  };
  for (const Case& test : cases) EXPECT_EQ(is_pcm16_wav(test.bytes), test.expected) << test.what;
}

TEST(IsPcm16Wav, AcceptsTheBuiltInRings) {
  EXPECT_EQ(builtin_ring01().size(), 308744u);
  EXPECT_EQ(builtin_ring02().size(), 273464u);
  EXPECT_TRUE(is_pcm16_wav(builtin_ring01()));
  EXPECT_TRUE(is_pcm16_wav(builtin_ring02()));
}

// The samples below sit at offset 44 of this file: 12 + 24 (fmt) + 8 (data header).
std::string ring_of(std::vector<std::int16_t> values) { return riff(kPcm16Format + chunk("data", samples(values))); }
constexpr std::size_t kSamplesAt = 44;

TEST(RingWithVolume, ScalesSamplesRoundingHalvesAwayFromZero) {
  // Small odd values show the rounding and the two extremes show the range. At 0.5, 5 gives 2.5
  // and becomes 3, while -101 gives -50.5 and becomes -51; at 0.7, -32768 gives -22937.6 and
  // becomes -22938.
  const std::vector<std::int16_t> input = {1, -1, 3, -3, 5, 32767, -32768, 100, -101, 0};
  struct Case {
    double volume;
    std::vector<std::int16_t> expected;
  } cases[] = {
      {0.5, {1, -1, 2, -2, 3, 16384, -16384, 50, -51, 0}},
      {0.7, {1, -1, 2, -2, 4, 22937, -22938, 70, -71, 0}},
      {0.1, {0, 0, 0, 0, 1, 3277, -3277, 10, -10, 0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-3.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // clamped to 0: silence
      {0.997, {1, -1, 3, -3, 5, 32669, -32670, 100, -101, 0}},
  };
  const std::string ring = ring_of(input);
  for (const Case& test : cases) {
    const std::string out = ring_with_volume(ring, test.volume);
    ASSERT_EQ(out.size(), ring.size());
    EXPECT_EQ(out.substr(0, kSamplesAt), ring.substr(0, kSamplesAt)) << test.volume;
    EXPECT_EQ(samples_at(out, kSamplesAt, input.size()), test.expected) << test.volume;
  }
}

TEST(RingWithVolume, FullVolumeLeavesTheBytesAlone) {
  const std::string ring = ring_of({-32768, 32767, 7});
  // 0.9985 counts as full volume, although scaling by it would turn -32768 into -32719; the 0.997
  // in the test above still scales. 7.0 must not amplify, or 7 would become 49.
  for (double volume : {1.0, 1.001, 0.9985, 7.0}) {
    EXPECT_EQ(ring_with_volume(ring, volume), ring) << volume;
  }
  EXPECT_EQ(ring_with_volume(builtin_ring01(), 1.001), builtin_ring01());
}

TEST(RingWithVolume, CopiesEverythingButTheSamples) {
  // A LIST chunk before the data, an odd data size (the last byte is half a sample) and a
  // chunk after the data.
  const std::string data = samples({1000, -1000}) + "\x7f";
  const std::string ring = riff(kPcm16Format + chunk("LIST", "abcde") + chunk("data", data) + chunk("cue ", "1234"));
  const std::string out = ring_with_volume(ring, 0.5);
  // Skips the id and size of the data chunk. Only the 4 bytes of the two whole samples are
  // replaced, so the half sample, its pad byte and the chunk after it must come through unchanged.
  const std::size_t start = ring.find("data") + 8;
  std::string expected = ring;
  expected.replace(start, 4, samples({500, -500}));
  EXPECT_EQ(out, expected);
}

TEST(RingWithVolume, ScalesAnOverlongDataChunkUpToTheEnd) {
  // The data chunk claims 1000 bytes; 7 are there: three samples and one odd byte.
  const std::string ring = riff(kPcm16Format) + chunk_claiming("data", 1000, samples({200, -200, 9}) + "\x01");
  // The RIFF size here is 28 and ends before the data chunk, so scaling cannot depend on it. 9
  // becomes 4.5 and rounds to 5, and the odd last byte stays.
  std::string expected = riff(kPcm16Format) + chunk_claiming("data", 1000, samples({100, -100, 5}) + "\x01");
  EXPECT_EQ(ring_with_volume(ring, 0.5), expected);
}

TEST(RingWithVolume, LeavesFilesWithoutUsableDataChunkUnchanged) {
  // Where samples are present they are 800, which would become 400 at this volume, so scaling by
  // mistake would show.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no data chunk", riff(kPcm16Format + chunk("junk", std::string(20, '\x40')))},
      {"a chunk of size 0 before the data",
       riff(kPcm16Format + chunk_claiming("junk", 0, "") + chunk("data", samples({800, 800})))},
      {"a chunk that jumps past the end before the data",
       riff(kPcm16Format + chunk_claiming("junk", 5000, samples({800, 800, 800})))},
      {"not RIFF", "RIFX" + ring_of({800, 800, 800, 800}).substr(4)},
      {"shorter than 44 bytes", riff(chunk("data", samples({800, 800})))},
  };
  for (const Case& test : cases) EXPECT_EQ(ring_with_volume(test.bytes, 0.5), test.bytes) << test.what;
}

TEST(RingWithVolume, OnlyTheRiffMarkIsNeededToScale) {
  std::string ring = ring_of({400, -400, 0, 0, 0, 0});
  // Overwrites the WAVE mark. is_pcm16_wav refuses such a file, but ring_with_volume scales it all
  // the same.
  ring.replace(8, 4, "XXXX");
  std::string expected = ring_of({200, -200, 0, 0, 0, 0});
  expected.replace(8, 4, "XXXX");
  EXPECT_EQ(ring_with_volume(ring, 0.5), expected);
}

TEST(RingWithVolume, Ring01AtSeventyPercent) {
  const std::string_view ring = builtin_ring01();
  const std::string out = ring_with_volume(ring, 0.7);
  ASSERT_EQ(out.size(), ring.size());
  EXPECT_EQ(out.substr(0, 44), ring.substr(0, 44));
  const std::size_t count = (ring.size() - 44) / 2;
  const std::vector<std::int16_t> before = samples_at(ring, 44, count);
  const std::vector<std::int16_t> after = samples_at(out, 44, count);
  std::size_t loud = 0;
  for (std::size_t index = 0; index < count; ++index) {
    // Within half a step of 0.7 times the original, as rounding allows.
    ASSERT_LE(std::abs(after[index] - before[index] * 0.7), 0.5) << index;
    // A silent ring would pass the check above with nothing but zeros, so more than a tenth of the
    // samples must be clearly audible.
    if (std::abs(before[index]) > 1000) ++loud;
  }
  EXPECT_GT(loud, count / 10) << "the ring should not be near silence";
}

}  // namespace
}  // namespace vaskel
