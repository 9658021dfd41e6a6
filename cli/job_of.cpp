// The job one command line asks for each input.
#include "job_of.h"

namespace vellix::cli {

JobOptions job_of(const Options& o) {
    JobOptions job = o.job;
    if (o.command == Command::scale) {
        job.target = {JobTarget::Kind::percent, 0.0, 0.0, *o.percent};
        return job;
    }
    const PaperBox box = o.paper ? *o.paper : *o.size;
    job.target = {JobTarget::Kind::fit, box.width_pt, box.height_pt, 100};
    if (o.command == Command::nup || o.command == Command::booklet) {
        job.target.kind =
            o.command == Command::booklet ? JobTarget::Kind::booklet : JobTarget::Kind::nup;
        job.sheets = o.sheets;
        // Sheets turn to suit the pages unless told otherwise.
        if (job.scale.orientation == PaperOrientation::as_given)
            job.scale.orientation = PaperOrientation::automatic;
    }
    return job;
}

}  // namespace vellix::cli
