// The progress bar of a batch on standard error. It is drawn only on a
// terminal; messages printed through it clear the bar first so that neither
// overwrites the other.
#pragma once

#include <cstddef>
#include <string>

namespace vellix::cli {

class Progress {
  public:
    // Draws nothing unless enabled and standard error is a terminal.
    Progress(bool enabled, std::size_t total, std::string unit);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::size_t finished);
    // Writes one line of text (a newline is added) to standard error.
    void message(const std::string& line);
    // Writes one line of results (a newline is added) to standard output,
    // which may be the same terminal.
    void output(const std::string& line);
    // Removes the bar from the screen.
    void finish();

  private:
    void draw();
    void erase();

    bool on_;
    bool drawn_ = false;
    std::size_t total_;
    std::size_t finished_ = 0;
    std::string unit_;
};

}  // namespace vellix::cli
