#include "shell/gtk/page_protocol.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

#include "base/utf8.h"

namespace vaskel::gtk {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> page_path_from_uri(std::string_view uri) {
  std::string prefix = std::string(kPageOrigin);
  // Scheme and host are case-insensitive; WebKit hands them over in lower case anyway.
  if (uri.size() < prefix.size() || ascii_lower(uri.substr(0, prefix.size())) != prefix) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(prefix.size());
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') {
    return std::nullopt;  // "vaskel://application/..." or a port
  }
  size_t end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  std::optional<std::string> path = percent_decode(rest);
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  if (path->empty() || *path == "/") return std::string("/index.html");
  size_t start = 1;
  while (start <= path->size()) {
    size_t slash = path->find('/', start);
    if (slash == std::string::npos) slash = path->size();
    std::string_view segment(path->data() + start, slash - start);
    if (segment == "." || segment == "..") return std::nullopt;
    start = slash + 1;
  }
  return path;
}

std::string page_uri(std::string_view page_path) {
  std::string uri(kPageOrigin);
  if (page_path.empty() || page_path[0] != '/') uri += '/';
  uri += page_path;
  return uri;
}

std::string mime_type_for(std::string_view path) {
  static const std::array<std::pair<std::string_view, std::string_view>, 22> kTypes = {{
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
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension = ascii_lower(name.substr(dot));
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return std::string(type);
    }
  }
  return "application/octet-stream";
}

bool is_page_origin_uri(std::string_view uri) {
  if (uri == "about:blank") return true;
  return page_path_from_uri(uri).has_value();
}

Result<std::string> decompress_brotli(std::string_view packed, size_t max_size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return make_error("brotli: out of memory");
  std::string out;
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(packed.data());
  size_t available_in = packed.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::array<uint8_t, 65536> buffer;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = buffer.data();
    size_t available_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (out.size() > max_size) {
      BrotliDecoderDestroyInstance(state);
      return make_error("brotli: file too large");
    }
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
    return make_error("brotli: damaged data");
  }
  return out;
}

}  // namespace vaskel::gtk
