// Interrupts (SIGINT, SIGTERM, SIGHUP) of a run: finished outputs stay, the
// one being written disappears, the summary says what finished, and the exit
// status is 128 + the signal's number (130 for Ctrl-C, 143 for SIGTERM).
#pragma once

#include <functional>
#include <string>

namespace vellix::cli {

// While one lives, the three signals are taken by a thread of their own
// (blocked in every other thread, so none is cut short inside the library).
// Construct it before any other thread starts.
class InterruptWatch {
  public:
    // summary: the line that says what finished, asked for when a signal comes.
    explicit InterruptWatch(std::function<std::string()> summary);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// True once a signal has come (for loops that should not start more work).
bool interrupted() noexcept;

}  // namespace vellix::cli
