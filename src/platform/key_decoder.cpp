#include "platform/key_decoder.h"

#include <charconv>

#include "dos/cp437.h"

namespace velmor {
namespace {

// The sequences terminals send for the keys a PC keyboard gives a scan code, with their
// modifiers taken out. ESC [ R alone is no key: with numbers it is the cursor position report.
const KeySequence kKeySequences[] = {
    // Cursor keys, as CSI and as SS3.
    {"\x1b[A", 72},  // Up
    {"\x1bOA", 72},  // Up
    {"\x1b[B", 80},  // Down
    {"\x1bOB", 80},  // Down
    {"\x1b[C", 77},  // Right
    {"\x1bOC", 77},  // Right
    {"\x1b[D", 75},  // Left
    {"\x1bOD", 75},  // Left
    {"\x1b[H", 71},  // Home
    {"\x1bOH", 71},  // Home
    {"\x1b[F", 79},  // End
    {"\x1bOF", 79},  // End
    // The editing keys as ESC [ n ~.
    {"\x1b[1~", 71},  // Home
    {"\x1b[7~", 71},  // Home
    {"\x1b[4~", 79},  // End
    {"\x1b[8~", 79},  // End
    {"\x1b[2~", 82},  // Insert
    {"\x1b[3~", 83},  // Delete
    {"\x1b[5~", 73},  // Page Up
    {"\x1b[6~", 81},  // Page Down
    // F1 to F4 as SS3 (and CSI) letters.
    {"\x1bOP", 59},  // F1
    {"\x1b[P", 59},  // F1
    {"\x1bOQ", 60},  // F2
    {"\x1b[Q", 60},  // F2
    {"\x1bOR", 61},  // F3
    {"\x1bOS", 62},  // F4
    {"\x1b[S", 62},  // F4
    // The function keys as ESC [ n ~.
    {"\x1b[11~", 59},   // F1
    {"\x1b[12~", 60},   // F2
    {"\x1b[13~", 61},   // F3
    {"\x1b[14~", 62},   // F4
    {"\x1b[15~", 63},   // F5
    {"\x1b[17~", 64},   // F6
    {"\x1b[18~", 65},   // F7
    {"\x1b[19~", 66},   // F8
    {"\x1b[20~", 67},   // F9
    {"\x1b[21~", 68},   // F10
    {"\x1b[23~", 133},  // F11
    {"\x1b[24~", 134},  // F12
    // The Linux console's F1 to F5.
    {"\x1b[[A", 59},  // F1
    {"\x1b[[B", 60},  // F2
    {"\x1b[[C", 61},  // F3
    {"\x1b[[D", 62},  // F4
    {"\x1b[[E", 63},  // F5
};

// Alt and a key as a PC keyboard gives them: code 0 and the key's scan code (with Alt the
// digits have codes of their own). A terminal sends them as ESC and the key's character.
const AltKey kAltKeys[] = {
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},  {'g', 34},  {'h', 35},
    {'j', 36},  {'k', 37},  {'l', 38},  {'z', 44},  {'x', 45},  {'c', 46},  {'v', 47},  {'b', 48},
    {'n', 49},  {'m', 50},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125},
    {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129},
};

constexpr char kEsc = '\x1b';

std::string extended(unsigned char scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

int first_number(std::string_view params, int fallback) {
    int value = fallback;
    std::from_chars(params.data(), params.data() + params.size(), value);
    return value;
}

}  // namespace

std::span<const KeySequence> key_sequences() {
    return kKeySequences;
}

std::span<const AltKey> alt_keys() {
    return kAltKeys;
}

void KeyDecoder::feed(std::string_view bytes) {
    partial_.append(bytes);
    while (!partial_.empty() && decode_one()) {
    }
}

void KeyDecoder::escape_timed_out() {
    if (partial_.empty() || partial_.front() != kEsc) {
        return;
    }
    if (partial_.size() == 1) {
        keys_.emplace_back(1, kEsc);
        partial_.clear();
        return;
    }
    if (partial_.size() == 2 && alt_key(partial_[1])) {
        // ESC O that no final byte followed: Alt-Shift-O after all.
        partial_.clear();
        return;
    }
    // An unfinished sequence that never completed: dropped, what follows decoded anew.
    partial_.erase(0, 1);
    while (!partial_.empty() && decode_one()) {
    }
}

bool KeyDecoder::decode_one() {
    const auto lead = static_cast<unsigned char>(partial_.front());
    if (lead == kEsc) {
        if (partial_.size() == 1) {
            return false;
        }
        const char kind = partial_[1];
        if (kind != '[' && kind != 'O') {
            // ESC and at once a letter or digit is Alt with it; ESC and anything else is two keys.
            const bool alt = alt_key(kind);
            if (!alt) {
                keys_.emplace_back(1, kEsc);
            }
            partial_.erase(0, alt ? 2 : 1);
            return true;
        }
        if (kind == '[' && partial_.size() >= 3 && partial_[2] == '[') {
            // The Linux console's F1-F5: ESC [ [ and a letter.
            if (partial_.size() < 4) {
                return false;
            }
            key_for(std::string_view(partial_).substr(0, 4));
            partial_.erase(0, 4);
            return true;
        }
        // CSI or SS3: parameter bytes up to a final byte in 0x40-0x7E.
        for (std::size_t i = 2; i < partial_.size(); ++i) {
            const auto c = static_cast<unsigned char>(partial_[i]);
            if (c >= 0x40 && c <= 0x7E) {
                sequence(std::string_view(partial_).substr(2, i - 2), static_cast<char>(c),
                         kind == 'O');
                partial_.erase(0, i + 1);
                return true;
            }
            if (c < 0x20 || i > 32) {
                // Not a sequence after all: ESC alone, the rest read as keys.
                keys_.emplace_back(1, kEsc);
                partial_.erase(0, 1);
                return true;
            }
        }
        return false;
    }
    if (lead < 0x80) {
        // The terminal's backspace (DEL) is DOS's backspace.
        keys_.emplace_back(1, lead == 0x7F ? '\b' : static_cast<char>(lead));
        partial_.erase(0, 1);
        return true;
    }
    // A UTF-8 character: its code page 437 byte when it has one.
    std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (partial_.size() < len) {
        return false;
    }
    char32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(partial_[i]) & 0x3F);
    }
    partial_.erase(0, len);
    if (auto b = cp437_from_code_point(cp)) {
        keys_.emplace_back(1, static_cast<char>(*b));
    } else {
        keys_.emplace_back(1, '?');
    }
    return true;
}

void KeyDecoder::sequence(std::string_view params, char final_byte, bool ss3) {
    if (!ss3 && final_byte == 'R') {
        const auto semi = params.find(';');
        if (semi != std::string_view::npos) {
            report_ = Position{first_number(params.substr(0, semi), 1),
                               first_number(params.substr(semi + 1), 1)};
        }
        return;
    }
    // Modifiers (ESC [ 1 ; 5 A is Ctrl-Up) are dropped: the key is the key without them.
    std::string plain = ss3 ? "\x1bO" : "\x1b[";
    if (!ss3 && final_byte == '~') {
        plain += std::to_string(first_number(params, 0));
    }
    plain += final_byte;
    key_for(plain);
}

void KeyDecoder::key_for(std::string_view sequence) {
    for (const KeySequence& known : kKeySequences) {
        if (known.bytes == sequence) {
            keys_.push_back(extended(known.scan));
            return;
        }
    }
}

bool KeyDecoder::alt_key(char c) {
    const auto lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const AltKey& known : kAltKeys) {
        if (known.key == lower) {
            keys_.push_back(extended(known.scan));
            return true;
        }
    }
    return false;
}

std::string KeyDecoder::take_key() {
    if (keys_.empty()) {
        return {};
    }
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void KeyDecoder::drop_keys() {
    keys_.clear();
    partial_.clear();
}

std::optional<Position> KeyDecoder::take_cursor_report() {
    auto r = report_;
    report_.reset();
    return r;
}

}  // namespace velmor
