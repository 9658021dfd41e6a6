// The job's reports as dicts: the Python layer makes them its typed records
// (vellix/_reports.py), so what a field means is said once, there.
#include <utility>

#include "bindings.h"

namespace vellix::python {
namespace {

py::object paper_or_none(const char* paper) {
    if (std::string_view(paper) == "Custom") return py::none();
    return py::str(paper);
}

py::dict page_dict(const ReportedPage& p, bool full) {
    py::dict d;
    const PageFacts& f = p.facts;
    d["page"] = p.index + 1;
    d["width_pt"] = f.width_pt;
    d["height_pt"] = f.height_pt;
    d["size"] = paper_or_none(f.paper);
    d["rotation"] = f.rotation;
    if (!full) return d;
    d["orientation"] = f.orientation;
    d["annotations"] = f.annotations;
    d["links"] = f.links;
    const auto box = [](const Box& b) {
        return py::make_tuple(b.x0, b.y0, b.x0 + b.width, b.y0 + b.height);
    };
    d["media_box"] = box(f.media);
    d["crop_box"] = box(f.crop);
    d["trim_box"] = box(f.trim);
    d["bleed_box"] = box(f.bleed);
    d["art_box"] = box(f.art);
    return d;
}

}  // namespace

py::dict job_report_dict(JobReport& r, bool plain) {
    py::dict d;
    const KeepReport& k = r.kept;
    d["pages"] = r.pages;
    d["sheets"] = r.sheets;
    py::list placed;
    for (const SheetPlaced& p : r.placed) placed.append(py::make_tuple(p.page, p.sheet, p.cell));
    d["placed"] = placed;
    d["input_bytes"] = r.input_bytes;
    d["output_bytes"] = r.output_bytes;
    d["annotations"] = k.annotations;
    d["links"] = k.links;
    d["destinations"] = k.destinations;
    d["destinations_lost"] = k.destinations_lost;
    d["outline_items"] = k.outline_items;
    d["fields"] = k.fields;
    d["signed"] = k.signed_fields;
    py::list dropped;
    if (plain)
        dropped.append(
            py::make_tuple("everything beside the pages", "plain writes the pages' pictures only"));
    for (const auto& [part, why] : k.dropped) dropped.append(py::make_tuple(part, why));
    d["dropped"] = dropped;
    py::list repairs;
    for (const std::string& what : k.repaired) repairs.append(what);
    d["repairs"] = repairs;
    py::list warnings;
    if (!r.note.empty()) warnings.append(r.note);
    d["warnings"] = warnings;
    if (r.encryption) {
        py::dict e;
        e["method"] = r.encryption->method;
        e["permissions"] = r.encryption->permissions;
        e["decrypted"] = r.encryption->decrypted;
        d["encryption"] = e;
    } else {
        d["encryption"] = py::none();
    }
    if (!r.bytes.empty()) {
        d["bytes"] = py::bytes(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
        std::vector<std::uint8_t>().swap(r.bytes);
    }
    return d;
}

py::dict page_report_dict(const PageReport& r, bool full) {
    py::dict d;
    const DocFacts& f = r.doc;
    d["pages"] = f.pages;
    d["encrypted"] = f.encrypted;
    d["encryption"] = f.encryption.empty() ? py::object(py::none()) : py::str(f.encryption);
    d["permissions"] = f.permissions.empty() ? py::object(py::none()) : py::str(f.permissions);
    if (full) {
        d["outline_items"] = f.outline_items;
        d["fields"] = f.fields;
        d["version"] = f.version.empty() ? py::object(py::none()) : py::str(f.version);
        d["pdfa"] = f.pdfa.empty() ? py::object(py::none()) : py::str(f.pdfa);
        d["pdfx"] = f.pdfx;
    }
    py::list pages;
    for (const ReportedPage& p : r.pages) pages.append(page_dict(p, full));
    d["page_list"] = pages;
    return d;
}

}  // namespace vellix::python
