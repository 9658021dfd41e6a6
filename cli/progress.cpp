// Drawing the progress bar: one line redrawn in place with a carriage return,
// sized to the terminal's width.
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vellix::cli {
namespace {

// Asked afresh at each draw, so a resized window is followed; 80 columns when the size is unknown
// or zero.
std::size_t terminal_width() {
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

}  // namespace

Progress::Progress(bool enabled, std::size_t total, std::string unit)
    : on_(enabled && ::isatty(STDERR_FILENO) == 1), total_(total), unit_(std::move(unit)) {}

Progress::~Progress() {
    finish();
}

void Progress::update(std::size_t finished) {
    finished_ = finished;
    draw();
}

void Progress::message(const std::string& line) {
    erase();
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    draw();
}

void Progress::output(const std::string& line) {
    erase();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Standard output is buffered apart from standard error, so without the flush the redrawn bar
    // could reach a shared terminal before the line.
    if (on_) std::fflush(stdout);
    draw();
}

// Clearing on_ makes later draws do nothing, so the destructor may call this again after an
// explicit finish.
void Progress::finish() {
    erase();
    on_ = false;
}

void Progress::draw() {
    if (!on_) return;
    std::string count = " ";
    count.append(std::to_string(finished_)).append("/").append(std::to_string(total_));
    count.append(" ").append(unit_);
    // At 40 columns, " 3/12 files" takes 11, leaving 40 - 11 - 3 = 26 cells, 6 of them filled. On
    // a very narrow terminal the count stands alone.
    const std::size_t width = terminal_width();
    // "[" bar "]" count, one column spare so the cursor never wraps.
    const std::size_t bar =
        width > count.size() + 4 ? std::min<std::size_t>(width - count.size() - 3, 50) : 0;
    std::string text = "\r";
    if (bar > 0) {
        // A total of zero shows a full bar and avoids the division.
        const std::size_t full = total_ == 0 ? bar : std::min(bar, bar * finished_ / total_);
        text += '[';
        text.append(full, '#');
        text.append(bar - full, '.');
        text += ']';
    }
    text += count;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::erase() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace vellix::cli
