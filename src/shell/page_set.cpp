/*
 * Turns the path of a page request into a lookup key, a content type and the file's bytes.
 * page_path_from_url_path has to run first, because page_file looks up its path as given, without
 * decoding or checking it. Packed sets are decompressed on each page_file call and no decoded copy
 * is kept. A missing file and damaged data both come back as an empty optional, so the caller
 * cannot tell them apart.
 */
#include "shell/page_set.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <utility>

#include "base/utf8.h"

namespace vaskel {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> page_path_from_url_path(std::string_view path) {
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // Both digits must be present: for "%4" the test is 2 >= 2 and fails the path, for "%41" it
      // is 2 >= 3 and decoding goes on to 'A'.
      if (i + 2 >= path.size()) return std::nullopt;
      const int high = hex_value(path[i + 1]);
      const int low = hex_value(path[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so %00 and %5C are refused like the raw characters.
    if (c == '\0' || c == '\\') return std::nullopt;
    decoded.push_back(c);
  }
  if (decoded.empty() || decoded == "/") return std::string("/index.html");
  if (decoded[0] != '/') return std::nullopt;
  std::size_t start = 1;
  // Walks the decoded text, so "/a/%2e%2e/b" and "/a%2F..%2Fb" are both refused. Decoding happens
  // once: "%252e" stays as the literal text "%2e". Empty segments, as in "/a//b", pass.
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    const std::string_view segment = std::string_view(decoded).substr(start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  return decoded;
}

std::string page_mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  }};
  // The dot is searched in the last segment only, so "/v1.2/readme" has no extension and gets the
  // fallback type.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string extension = ascii_lower(name.substr(dot));
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return std::string(type);
    }
  }
  return "application/octet-stream";
}

Result<std::string> decompress_brotli(std::string_view packed, std::size_t max_bytes) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return make_error("brotli: out of memory");
  std::string out;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
  std::size_t available_in = packed.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::array<std::uint8_t, 65536> buffer;
  // All input is supplied at once, so a decoder that asks for more input has met a truncated
  // stream; the loop ends and the data counts as damaged.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    // Checked after each chunk, so the output passes the limit by at most one 65536-byte buffer
    // before work stops. Exactly max_bytes is accepted.
    if (out.size() > max_bytes) {
      BrotliDecoderDestroyInstance(state);
      return make_error("brotli: file too large");
    }
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return make_error("brotli: damaged data");
  return out;
}

std::optional<std::string> page_file(const PageSet& pages, std::string_view path) {
  const auto found = pages.files.find(path);
  if (found == pages.files.end()) return std::nullopt;
  if (pages.encoding == PageSet::Encoding::kPlain) return found->second;
  Result<std::string> bytes = decompress_brotli(found->second);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace vaskel
