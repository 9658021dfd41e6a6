// Visible annotations of a page: which appearance streams a viewer draws for
// the page's own /Annots, and the matrix that puts each onto its /Rect, so
// that the page's form can draw them after the page's content.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/matrix.h"
#include "load/doc.h"
#include "load/object_text.h"
#include "write/obj_cache.h"

namespace vellix {

// Annotation flags that keep a viewer from drawing an annotation.
inline constexpr std::uint32_t kAnnotHidden = 1u << 1;
inline constexpr std::uint32_t kAnnotNoRotate = 1u << 4;
inline constexpr std::uint32_t kAnnotNoView = 1u << 5;

struct AnnotDraw {
    std::int64_t appearance = 0;  // object number of the normal appearance stream
    // "a b c d e f" for cm: maps the appearance's /BBox, transformed by its
    // /Matrix, onto the annotation's /Rect (the form's /Matrix is applied by
    // Do itself).
    Matrix m;
    // The annotation's /OC as written (a reference to, or a direct, group or
    // membership dictionary), or empty: the drawing follows that layer.
    TextSpan oc;
};

// The page's own /Annots array, references followed; empty when there is none.
// Pages may share one array: its text is the same span for all of them.
TextSpan find_page_annots(ObjCache& cache, const ObjEntry& page);

struct PlacedAnnot;

// Finds the drawable annotations of /Annots arrays, remembering what it read
// for the arrays that follow.
class AnnotationFinder {
  public:
    explicit AnnotationFinder(ObjCache& objs);
    ~AnnotationFinder();
    AnnotationFinder(const AnnotationFinder&) = delete;
    AnnotationFinder& operator=(const AnnotationFinder&) = delete;

    // The drawable annotations of an /Annots array, in array order: those
    // with a normal appearance stream (chosen by /AS among states), neither
    // Hidden nor NoView, with a /Rect and a /BBox that span an area.
    // rotation (0, 90, 180, 270) is the page's: a NoRotate annotation is
    // turned back about its rectangle's upper-left corner, so that it stays
    // upright.
    std::vector<AnnotDraw> draws(const TextSpan& annots, std::int64_t rotation);

  private:
    struct Cache;
    const ObjEntry* normal_appearance(const TextSpan& annot);
    std::optional<Rect> appearance_box(const ObjEntry& ap);
    std::optional<AnnotDraw> draw_of(const TextSpan& annot, std::int64_t rotation);
    std::optional<PlacedAnnot> place(const TextSpan& annot);
    ObjCache& objs_;
    std::unique_ptr<Cache> cache_;
};

// "q a b c d e f cm /<name> Do Q".
std::string draw_operator(const AnnotDraw& d, std::string_view name);

// A name prefix that no key of keys (decoded names, without the slash)
// starts with: base, or base followed by more 'x's than any key has there.
std::string unused_name_prefix(const std::vector<std::string>& keys, std::string_view base = "Ap");

// The name token [from, to) (with its slash) decoded: "#xx" escapes turned
// into their bytes, the slash dropped.
std::string decode_name(std::string_view token);

}  // namespace vellix
