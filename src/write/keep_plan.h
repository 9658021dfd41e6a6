// A kept document: what the output carries beside the pages' pictures when
// the command asks for it. Live annotations on the new pages, destinations
// and outlines mapped onto the new pages, the form's field tree, labels,
// metadata, viewer settings and attachments, and the report of what was kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "load/doc.h"
#include "write/doc_standards.h"
#include "write/keep_geometry.h"
#include "write/obj_cache.h"
#include "write/output_image.h"
#include "write/placement.h"
#include "write/resources.h"
#include "write/scale_options.h"

namespace vellix {

class ObjectSink;

class KeepPlan {
  public:
    // Whether options ask for more than the calls write.
    static bool wanted(const ScaleOptions& options);

    // Reads the input through the call's cache; geometry holds each page's
    // placement (nothing for a page that cannot be placed).
    KeepPlan(ObjCache& cache, std::vector<std::optional<PageGeometry>> geometry,
             const ScaleOptions& options);
    ~KeepPlan();
    KeepPlan(const KeepPlan&) = delete;
    KeepPlan& operator=(const KeepPlan&) = delete;

    // Before the copies are collected: the standards the input claims are
    // kept where the output can keep them true, removed (and reported) where
    // it cannot.
    void keep_claims(const DocStandards& claims);
    // The roots and redirections for ResourcePlan::collect; valid while the
    // plan lives.
    const CopyHooks& hooks() const;
    // Once the copies are numbered: the plan rewrites with their numbers.
    void attach(const ResourcePlan& copies);

    // Entries for the new catalog (" /Outlines 7 0 R .."), and the trailer's.
    std::string catalog_entries();
    std::string trailer_entries();
    // The structure tree's entries for new page i (" /StructParents 4"),
    // and for the form it draws; "" without a kept tree.
    std::string page_struct_entries(std::size_t i) const;
    std::string form_struct_entries(std::size_t i) const;
    // The output number of the form new page i draws, for the tree's
    // marked-content references.
    void set_form(std::size_t i, std::int64_t num);
    // " /Annots [..]" for new page i, or "".
    std::string page_annots(std::size_t i);
    // " /Annots [..]" for a sheet: the annotations of the pages on it, or "".
    std::string sheet_annots(const std::vector<std::size_t>& pages);
    // The input page's own entries a reader acts on (" /AA .. /Tabs /R .."),
    // for new page i, or "".
    std::string page_entries(std::size_t i);
    // Rewrites the copies that carry destinations, annotations or outline items.
    const BodyRewriter& rewriter() const;
    // Appends the objects made while rewriting (turned appearance wrappers,
    // /Annots arrays shared by several pages), numbered after the copies,
    // through the output's object sink.
    void append_made_objects(ObjectSink& sink);

    // Counts and dropped parts into the options' report, if any.
    void finish_report();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vellix
