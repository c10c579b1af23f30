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

// Turns the bytes a terminal sends into DOS keys: a character, or code 0 and a scan code for the
// cursor and function keys. The terminal's cursor position reports are kept apart from the keys.
class KeyDecoder {
  public:
    void feed(std::string_view bytes);
    // An ESC that no sequence followed in time is the ESC key.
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

    std::string partial_;
    std::deque<std::string> keys_;
    std::optional<Position> report_;
};

}  // namespace velmor
