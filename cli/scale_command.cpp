// scale: every page by one percentage; the job refuses a file where that
// would make a page smaller or larger than any viewer shows.
#include "commands.h"
#include "job_of.h"
#include "write_batch.h"

namespace vellix::cli {

int run_scale(const Options& o) {
    return run_writing(o, job_of(o));
}

}  // namespace vellix::cli
