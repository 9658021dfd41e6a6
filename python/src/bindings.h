// What the module's sources share: each adds its part of the extension
// module, and the job's runs hand their results to the report builders.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "base/error.h"
#include "job/job.h"
#include "job/page_report.h"

namespace vellix::python {

namespace py = pybind11;

// The failure's kind as the module names it ("password_needed").
const char* kind_name(ErrorKind kind);

// A failure as the Python layer raises it: (kind, words, errno), errno 0
// when the system gave none.
py::tuple failure_tuple(const Failure& failure, int err);

// A fit's or a scale's result, and the page report, as plain dicts.
py::dict job_report_dict(JobReport& report, bool plain);
py::dict page_report_dict(const PageReport& report, bool full);

void add_job(py::module_& m);
void add_errors(py::module_& m);

}  // namespace vellix::python
