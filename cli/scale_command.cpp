// scale: every page by one percentage; the job refuses a file where that
// would make a page smaller or larger than any viewer shows.
#include "commands.h"
#include "write_batch.h"

namespace vellix::cli {

int run_scale(const Options& o) {
    JobOptions job = o.job;
    job.target = {JobTarget::Kind::percent, 0.0, 0.0, *o.percent};
    return run_writing(o, job);
}

}  // namespace vellix::cli
