// The job's failure kinds by name, for the exceptions the Python layer raises
// (vellix/_errors.py maps each name to its class).
#include "bindings.h"

namespace vellix::python {

const char* kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::none:
            return "none";
        case ErrorKind::usage:
            return "usage";
        case ErrorKind::cannot_read:
            return "cannot_read";
        case ErrorKind::not_pdf:
            return "not_pdf";
        case ErrorKind::damaged:
            return "damaged";
        case ErrorKind::password_needed:
            return "password_needed";
        case ErrorKind::wrong_password:
            return "wrong_password";
        case ErrorKind::unsupported:
            return "unsupported";
        case ErrorKind::limit:
            return "limit";
        case ErrorKind::cannot_write:
            return "cannot_write";
        case ErrorKind::interrupted:
            return "interrupted";
        case ErrorKind::internal:
            return "internal";
    }
    return "internal";
}

py::tuple failure_tuple(const Failure& failure, int err) {
    return py::make_tuple(kind_name(failure.kind), failure.words, err);
}

void add_errors(py::module_& m) {
    py::list kinds;
    for (const ErrorKind k :
         {ErrorKind::usage, ErrorKind::cannot_read, ErrorKind::not_pdf, ErrorKind::damaged,
          ErrorKind::password_needed, ErrorKind::wrong_password, ErrorKind::unsupported,
          ErrorKind::limit, ErrorKind::cannot_write, ErrorKind::interrupted, ErrorKind::internal})
        kinds.append(kind_name(k));
    m.attr("ERROR_KINDS") = kinds;
}

}  // namespace vellix::python
