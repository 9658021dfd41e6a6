// The extension module vellix._vellix: the job and its reports, thin below
// the typed Python layer (vellix/__init__.py).
#include "bindings.h"
#include "vellix.h"

PYBIND11_MODULE(_vellix, m) {
    m.doc() = "The vellix job: PDF pages fitted onto paper or scaled, and page reports.";
    m.attr("__version__") = VELLIX_VERSION_STRING;
    vellix::python::add_errors(m);
    vellix::python::add_job(m);
}
