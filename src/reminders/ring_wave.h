// The WAV rules of ring playback: which files count as 16-bit PCM, and how a volume is laid
// onto a ring's samples. Pure functions on bytes; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vaskel {

// True when the bytes are a RIFF WAVE file whose "fmt " chunk says PCM (format tag 1) with 16
// bits per sample. Every chunk before that one must be whole and of non-zero size.
bool is_pcm16_wav(std::string_view bytes);

// The ring's bytes with every 16-bit sample of its "data" chunk multiplied by `volume`
// (clamped to 0..1), rounded half away from zero. Headers, other chunks and a trailing odd
// byte are copied unchanged; a data chunk that claims more than the file holds is scaled up to
// the end. At volume 1 (within 0.002), or when the bytes are not a RIFF file with a data chunk,
// the bytes come back unchanged.
std::string ring_with_volume(std::string_view ring, double volume);

}  // namespace vaskel
