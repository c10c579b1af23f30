#pragma once

#include "platform/console.h"
#include "platform/key_decoder.h"

namespace velmor {

// The keyboard on standard input: raw keys from a terminal, or bytes from a pipe or file (at its
// end no key ever comes, and waits still take their time).
class TerminalKeys : public KeySource {
  public:
    explicit TerminalKeys(int fd);
    ~TerminalKeys() override;

    std::string poll_key() override;
    bool wait_for_key(std::chrono::milliseconds timeout) override;
    void drop_typed_keys() override;
    std::optional<Position> await_cursor_report(std::chrono::milliseconds timeout) override;
    bool interactive() const override { return terminal_; }
    void hand_over() override;
    void take_back() override;
    void restore() override;

  private:
    // Reads what is there, waiting up to `timeout_ms` for the first byte; false at end of input
    // or when nothing came.
    bool read_some(int timeout_ms);
    // Completes or times out a lone ESC.
    void settle_escape();

    int fd_;
    bool terminal_;
    bool at_end_ = false;
    KeyDecoder decoder_;
};

}  // namespace velmor
