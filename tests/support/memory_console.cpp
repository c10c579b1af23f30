// SPDX-License-Identifier: MIT
#include "support/memory_console.h"

#include <algorithm>

namespace velmor::testing {

// Plays scripted key presses on a virtual clock and reads a screen model back as text that tests
// can compare. Presses are kept in time order; waiting moves the clock forward, and polling hands
// out only a press whose time has come, so a key set for later stays unseen until a wait reaches
// it. The screen readers change nothing and count rows and columns from 1.
std::string ScriptedKeys::poll_key() {
    for (auto it = presses_.begin(); it != presses_.end(); ++it) {
        if (it->at <= now_) {
            std::string key = it->key;
            presses_.erase(it);
            return key;
        }
    }
    return {};
}

// Moves the clock to the earliest press within the timeout, or by the whole timeout when there is
// none; the press stays queued for poll_key. At 100 ms with a timeout of 50, presses at 120 and
// 140 leave the clock at 120.
bool ScriptedKeys::wait_for_key(std::chrono::milliseconds timeout) {
    std::chrono::milliseconds next = now_ + timeout;
    bool found = false;
    for (const Press& p : presses_) {
        if (p.at <= next) {
            // An overdue press must not turn the clock back, hence the max.
            next = std::max(p.at, now_);
            found = true;
        }
    }
    now_ = next;
    return found;
}

void ScriptedKeys::press(std::chrono::milliseconds at, std::string key) {
    // upper_bound puts a press behind those of the same time, so they are polled in the order they
    // were scripted.
    auto pos = std::upper_bound(presses_.begin(), presses_.end(), at,
                                [](auto t, const Press& p) { return t < p.at; });
    presses_.insert(pos, Press{at, std::move(key)});
}

void ScriptedKeys::drop_typed_keys() {
    std::erase_if(presses_, [this](const Press& p) { return p.at <= now_; });
}

// keys is declared before console and so is set first; the unique_ptr built from it needs that
// order.
MemoryConsole::MemoryConsole()
    : keys(new ScriptedKeys),
      console(std::make_unique<NullScreen>(), std::unique_ptr<KeySource>(keys)) {}

std::string row_text(const Screen& screen, int row) {
    std::string text;
    for (int c = 1; c <= kScreenColumns; ++c) {
        text += static_cast<char>(screen.at(row, c).ch);
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string last_status_line(const Screen& screen) {
    // Searching from the bottom up makes the lowest row that starts with the bullet win.
    for (int row = kScreenRows; row >= 1; --row) {
        std::string text = row_text(screen, row);
        if (!text.starts_with('\xFE')) {
            continue;
        }
        // A message longer than the rest of the row may start on the next one, and one longer
        // than a row goes on in the rows below.
        const bool moved = text.size() == 1;
        const auto full = [&](int r) {
            return row_text(screen, r).size() == static_cast<std::size_t>(kScreenColumns);
        };
        // With a lone bullet on row 20, row 21 is added regardless, and row 22 only if row 21 is
        // full to its last column.
        for (int r = row; r < kScreenRows && ((moved && r == row) || full(r)); ++r) {
            text += row_text(screen, r + 1);
        }
        return text;
    }
    return "";
}

std::string row_colours(const Screen& screen, int row, int width) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int c = 1; c <= width; ++c) {
        out += kHex[colour_number(screen.at(row, c).fg)];
    }
    return out;
}

}  // namespace velmor::testing
