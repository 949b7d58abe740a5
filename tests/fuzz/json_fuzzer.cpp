// libFuzzer harness of the JSON reading: an input is any text. parse_json (simdjson, falling
// back to nlohmann) must read it as nlohmann alone reads it: the same value of the same kinds
// with its members in the same order, or the same refusal with the same error text; under the
// usual nesting limit and under a limit of 3, where most deep inputs are handed back. What
// nlohmann reads is built by our own tree builder, checked against nlohmann's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "base/utf8.h"
#include "fuzz/fuzz_checks.h"
#include "support/same_json.h"

namespace {

using namespace vaskel;

void check_reading(std::string_view text, int max_depth) {
  const Result<Json> fast = parse_json(text, max_depth);
  const Result<Json> reference = parse_json_with_nlohmann(text, max_depth);
  fuzz::check(fast.ok() == reference.ok(), "one parser refused what the other read");
  if (reference.ok()) {
    fuzz::check(testing::same_json(*fast, *reference), "the parsers read different values");
    fuzz::check(dump_compact(*fast) == dump_compact(*reference), "the values write different texts");
    // Our tree builder against nlohmann's own, which inserts member by member.
    const Json own = Json::parse(without_byte_order_mark(text), nullptr, /*allow_exceptions=*/false);
    fuzz::check(!own.is_discarded() && testing::same_json(*reference, own), "the tree builders differ");
  } else {
    fuzz::check(fast.error() == reference.error(), "the refusals differ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_reading(text, kMaxJsonDepth);
  check_reading(text, 3);
  return 0;
}
