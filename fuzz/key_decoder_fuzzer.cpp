// The terminal key decoder, fed what a terminal (or a script, or a stranger at the keyboard of a
// door) sends, with the time between the bytes. Every byte ends up as keys or dropped, no key is
// made of nothing, and once the input is finished nothing is held.
// Input: the mode (low bit of the first byte), then pairs: a byte and the milliseconds since the
// last one (0-255; 255 also lets the decoder's timeout pass with a Tick).
#include <optional>

#include "fuzz/fuzz_support.h"
#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const auto mode = (input.Byte() & 1) != 0 ? host::KeyDecoder::Mode::LfIsEnter : host::KeyDecoder::Mode::Terminal;
  host::KeyDecoder decoder(mode);
  long now = 0;
  std::size_t fed = 0;
  std::size_t keys = 0;
  const std::size_t pairs = (size > 0 ? size - 1 : 0) / 2;
  for (std::size_t k = 0; k < pairs; ++k) {
    const std::uint8_t byte = input.Byte();
    const std::uint8_t gap = input.Byte();
    now += gap;
    if (gap == 255) {
      decoder.Tick(now);
      if (k % 2 == 1) decoder.Expire();
    }
    decoder.Feed(byte, now);
    ++fed;
    while (decoder.HasKey()) {
      const std::optional<host::Key> key = decoder.NextKey();
      fuzz::Expect(key.has_value(), "HasKey without a key");
      fuzz::Expect(key->code != 0 || key->scan != 0, "a key of code 0 without a scan code");
      ++keys;
    }
  }
  decoder.Finish();
  while (decoder.HasKey()) {
    fuzz::Expect(decoder.NextKey().has_value(), "HasKey without a key");
    ++keys;
  }
  fuzz::Expect(!decoder.Pending(), "bytes still held after the end of input");
  fuzz::Expect(!decoder.NextKey().has_value(), "a key after the last");
  // A byte gives at most the keys of a sequence taken as typed characters.
  fuzz::Expect(keys <= fed * 2 + 2, "more keys than the bytes could make");
  return 0;
}
