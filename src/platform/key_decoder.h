#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace velmor {

// A terminal's byte sequence for a key that has no character, and the PC keyboard's scan code for
// that key.
struct KeySequence {
    std::string_view bytes;
    unsigned char scan;
};

// Every such key the decoder knows, as one table.
std::span<const KeySequence> key_sequences();

// A key that a terminal sends as ESC and at once its character when Alt is held with it (in
// either case for a letter), and the PC keyboard's scan code for that key with Alt.
struct AltKey {
    char key;
    unsigned char scan;
};

// Every Alt key the decoder knows: the letters and the digits.
std::span<const AltKey> alt_keys();

// Turns the bytes a terminal sends into DOS keys: a character, or code 0 and a scan code for the
// cursor, function and Alt keys. The terminal's cursor position reports are kept apart from the
// keys.
class KeyDecoder {
  public:
    void feed(std::string_view bytes);
    // An ESC that nothing followed in time is the ESC key.
    void escape_timed_out();
    // True while the bytes seen end in an ESC or an unfinished sequence.
    bool pending() const { return !partial_.empty(); }

    bool has_key() const { return !keys_.empty(); }
    std::string take_key();
    void drop_keys();
    std::optional<Position> take_cursor_report();

  private:
    // Parses the front of partial_; false when it needs more bytes.
    bool decode_one();
    void sequence(std::string_view params, char final_byte, bool ss3);
    // The extended key of a sequence from kKeySequences; nothing for any other.
    void key_for(std::string_view sequence);
    // ESC and `c`: the Alt key when `c` is one; false for any other.
    bool alt_key(char c);

    std::string partial_;
    std::deque<std::string> keys_;
    std::optional<Position> report_;
};

}  // namespace velmor
