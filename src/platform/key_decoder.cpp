#include "platform/key_decoder.h"

#include <charconv>

#include "platform/cp437.h"

namespace velmor {
namespace {

constexpr char kEsc = '\x1b';

std::string extended(unsigned char scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

int first_number(std::string_view params, int fallback) {
    int value = fallback;
    std::from_chars(params.data(), params.data() + params.size(), value);
    return value;
}

// Scan codes of the keys a terminal sends as "ESC [ n ~".
std::optional<unsigned char> tilde_key(int n) {
    switch (n) {
        case 1:
        case 7:
            return 71;  // Home
        case 2:
            return 82;  // Insert
        case 3:
            return 83;  // Delete
        case 4:
        case 8:
            return 79;  // End
        case 5:
            return 73;  // Page Up
        case 6:
            return 81;  // Page Down
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<unsigned char>(59 + n - 11);  // F1-F5
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return static_cast<unsigned char>(64 + n - 17);  // F6-F10
        case 23:
            return 133;  // F11
        case 24:
            return 134;  // F12
        default:
            return std::nullopt;
    }
}

std::optional<unsigned char> letter_key(char final_byte) {
    switch (final_byte) {
        case 'A':
            return 72;
        case 'B':
            return 80;
        case 'C':
            return 77;
        case 'D':
            return 75;
        case 'H':
            return 71;
        case 'F':
            return 79;
        case 'P':
            return 59;
        case 'Q':
            return 60;
        case 'R':
            return 61;
        case 'S':
            return 62;
        default:
            return std::nullopt;
    }
}

}  // namespace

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
            keys_.emplace_back(1, kEsc);
            partial_.erase(0, 1);
            return true;
        }
        if (kind == '[' && partial_.size() >= 3 && partial_[2] == '[') {
            // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
            if (partial_.size() < 4) {
                return false;
            }
            const char f = partial_[3];
            if (f >= 'A' && f <= 'E') {
                keys_.push_back(extended(static_cast<unsigned char>(59 + (f - 'A'))));
            }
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
    std::optional<unsigned char> scan;
    if (!ss3 && final_byte == '~') {
        scan = tilde_key(first_number(params, 0));
    } else {
        scan = letter_key(final_byte);
    }
    if (scan) {
        keys_.push_back(extended(*scan));
    }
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
