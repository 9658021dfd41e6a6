// The record of a batch: what each file tells is made on its worker and kept
// until every earlier file's is told, so that lines come in input order; the
// totals of the summaries are the sums of what was told. An interrupt tells
// what is finished, and counts the files being made and those not started.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "json_lines.h"

namespace vellix::cli {

class Progress;

// What one file tells.
struct FileTold {
    enum class Result { done, skipped, failed };
    Result result = Result::failed;
    std::vector<std::string> out;       // standard output lines
    std::vector<std::string> messages;  // standard error lines
    std::vector<std::string> report;    // --report lines
    std::size_t pages = 0;              // pages written or told
    std::uint64_t bytes = 0;            // bytes written
    bool repaired = false;
};

struct LedgerSetup {
    std::size_t files = 0;
    bool writes = false;          // the files make outputs: bytes are counted, outputs named
    bool json = false;            // a JSON summary on standard output
    bool quiet = false;           // no summary on standard error
    std::FILE* report = nullptr;  // --report lines and a summary, when not null
    // What a file being made when the batch is interrupted tells (committed:
    // its output had become visible).
    std::function<FileTold(std::size_t index, bool committed)> stopped;
};

class Ledger {
  public:
    Ledger(LedgerSetup setup, Progress& bar);

    // Worker threads.
    void started(std::size_t i);
    void committed(std::size_t i, std::string output);
    void finished(std::size_t i, FileTold told);

    // The calling thread, in input order, once each file is finished.
    void tell(std::size_t i);
    // The summaries; the exit status.
    int finish(std::chrono::steady_clock::time_point start);

    // The signal thread: tells what is finished, counts the rest, writes the
    // summaries; returns what goes to standard error last.
    std::string interrupted(std::chrono::steady_clock::time_point start);

  private:
    enum class State { waiting, running, finished, told };
    void tell_locked(std::size_t i, bool through_bar);
    void write_summaries(double seconds);

    LedgerSetup setup_;
    Progress& bar_;
    std::mutex m_;
    std::vector<State> states_;
    std::vector<FileTold> told_;
    std::vector<char> committed_;
    std::vector<std::string> outputs_;  // made so far, in the order they became visible
    std::string interrupt_text_;        // standard error lines told by an interrupt
    BatchTotals totals_;
    bool summarised_ = false;  // the summaries are out: a late signal adds none
};

}  // namespace vellix::cli
