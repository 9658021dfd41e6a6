// The batch's record, under one lock: workers file their results, the calling
// thread tells them in order, and the signal thread may take over at any point.
#include "ledger.h"

#include "commands.h"
#include "progress.h"
#include "report.h"

namespace vellix::cli {
namespace {

constexpr std::size_t kMaxNamedOutputs = 10;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Ledger::Ledger(LedgerSetup setup, Progress& bar)
    : setup_(std::move(setup)),
      bar_(bar),
      states_(setup_.files, State::waiting),
      told_(setup_.files),
      committed_(setup_.files, 0) {
    totals_.files = setup_.files;
    if (setup_.writes) totals_.bytes = 0;
}

void Ledger::started(std::size_t i) {
    const std::lock_guard lock(m_);
    states_[i] = State::running;
}

void Ledger::committed(std::size_t i, std::string output) {
    const std::lock_guard lock(m_);
    committed_[i] = 1;
    outputs_.push_back(std::move(output));
}

void Ledger::finished(std::size_t i, FileTold told) {
    const std::lock_guard lock(m_);
    told_[i] = std::move(told);
    states_[i] = State::finished;
}

void Ledger::tell(std::size_t i) {
    const std::lock_guard lock(m_);
    if (states_[i] == State::finished) tell_locked(i, true);
}

void Ledger::tell_locked(std::size_t i, bool through_bar) {
    FileTold& t = told_[i];
    for (const std::string& line : t.messages) {
        if (through_bar)
            bar_.message(line);
        else
            interrupt_text_ += line + "\n";
    }
    for (const std::string& line : t.out) {
        if (through_bar) {
            bar_.output(line);
        } else {
            std::fputs(line.c_str(), stdout);
            std::fputc('\n', stdout);
        }
    }
    if (setup_.report) {
        for (const std::string& line : t.report) {
            std::fputs(line.c_str(), setup_.report);
            std::fputc('\n', setup_.report);
        }
        std::fflush(setup_.report);
    }
    switch (t.result) {
        case FileTold::Result::done:
            ++totals_.done;
            break;
        case FileTold::Result::skipped:
            ++totals_.skipped;
            break;
        case FileTold::Result::failed:
            ++totals_.failed;
            break;
    }
    if (t.result == FileTold::Result::done && t.repaired) ++totals_.repaired;
    totals_.pages += t.pages;
    if (totals_.bytes) *totals_.bytes += t.bytes;
    states_[i] = State::told;
    t = FileTold{};
}

void Ledger::write_summaries(double seconds) {
    if (summarised_) return;
    summarised_ = true;
    const std::string line = json_summary_line(totals_, seconds) + "\n";
    if (setup_.json) std::fputs(line.c_str(), stdout);
    if (setup_.report && !(setup_.json && setup_.report == stdout)) {
        std::fputs(line.c_str(), setup_.report);
        std::fflush(setup_.report);
    }
}

int Ledger::finish(std::chrono::steady_clock::time_point start) {
    const std::lock_guard lock(m_);
    bar_.finish();
    const double seconds = seconds_since(start);
    if (setup_.files > 1 && !setup_.quiet)
        std::fprintf(stderr, "%s\n", summary_line(totals_, seconds).c_str());
    write_summaries(seconds);
    return totals_.failed == 0 ? kExitOk : kExitFailed;
}

std::string Ledger::interrupted(std::chrono::steady_clock::time_point start) {
    const std::lock_guard lock(m_);
    for (std::size_t i = 0; i < setup_.files; ++i) {
        switch (states_[i]) {
            case State::waiting:
                ++totals_.not_started;
                break;
            case State::running:
                told_[i] = setup_.stopped ? setup_.stopped(i, committed_[i] != 0) : FileTold{};
                tell_locked(i, false);
                break;
            case State::finished:
                tell_locked(i, false);
                break;
            case State::told:
                break;
        }
    }
    totals_.interrupted = true;
    write_summaries(seconds_since(start));
    std::string line = "vellix: interrupted; " + std::to_string(totals_.done) + " of " +
                       std::to_string(totals_.files) + " files done";
    if (setup_.writes && !outputs_.empty() && outputs_.size() <= kMaxNamedOutputs) {
        line += ":";
        for (const std::string& f : outputs_) line += " " + f;
    }
    line += "; " + std::to_string(totals_.failed) + " failed, ";
    if (totals_.skipped > 0) line += std::to_string(totals_.skipped) + " skipped, ";
    line += std::to_string(totals_.not_started) + " not started";
    if (setup_.writes) line += "; the file being written was removed";
    return interrupt_text_ + line;
}

}  // namespace vellix::cli
