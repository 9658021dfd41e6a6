// Output names and the collision checks on their canonical paths.
#include "naming.h"

#include <sys/stat.h>

#include <filesystem>
#include <unordered_map>

namespace vellix::cli {
namespace {

namespace fs = std::filesystem;

// The path with symlinks, "." and ".." resolved as far as it exists; the rest
// is kept lexically, so outputs that do not exist yet still compare.
std::string canonical_text(const std::string& p) {
    // The error_code overloads report failure without throwing. If resolving fails, the fallback
    // makes the path absolute and removes "." and ".." by text alone, so symlinks stay as written.
    std::error_code ec;
    fs::path c = fs::weakly_canonical(fs::path(p), ec);
    if (ec) c = fs::absolute(fs::path(p), ec).lexically_normal();
    return c.string();
}

// A file reached through two names (a hard link) has one device and inode.
struct FileId {
    // An inode number is unique only within its device, so both fields take part in the
    // comparison.
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};
struct FileIdHash {
    // Equal ids hash alike; different ones may collide, which the map settles with operator==.
    std::size_t operator()(const FileId& f) const noexcept {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(f.ino) * 31u +
                                               static_cast<unsigned long long>(f.dev));
    }
};

// stat follows symlinks, so a link yields its target's identity. A path that can't be examined,
// such as an output not yet written, has none.
std::optional<FileId> file_id(const std::string& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// "a.pdf" with "-a4" is "a-a4.pdf": the suffix goes between the stem and
// the extension as written. A suffix that starts with a letter or a digit
// is joined with a '-' ("a4" gives "a-a4.pdf" too), as it always was. The
// extension is ".pdf", whether the name had it in any case or not at all.
std::string with_suffix(const std::string& name, const std::string& suffix) {
    std::string stem = name;
    if (stem.size() > 4) {
        std::string tail = stem.substr(stem.size() - 4);
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (tail == ".pdf") stem.resize(stem.size() - 4);
    }
    const char first = suffix.empty() ? '-' : suffix[0];
    const bool word = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                      (first >= '0' && first <= '9');
    return stem + (word ? "-" : "") + suffix + ".pdf";
}

std::string q(const std::string& s) {
    return "'" + s + "'";
}

}  // namespace

OutputPlan plan_outputs(const std::vector<std::string>& inputs,
                        const std::optional<std::string>& out,
                        const std::optional<std::string>& outdir,
                        const std::optional<std::string>& suffix,
                        const std::vector<std::string>& folders) {
    OutputPlan plan;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& in = inputs[i];
        if (out) {
            plan.outputs.push_back(*out);
            continue;
        }
        const fs::path name = in == "-" ? fs::path("stdin.pdf") : fs::path(in).filename();
        if (name.empty() || name == "." || name == "..") {
            plan.error = "cannot name an output for " + q(in) + ": it has no file name";
            return plan;
        }
        if (suffix) {
            plan.outputs.push_back(
                fs::path(in).replace_filename(with_suffix(name.string(), *suffix)).string());
            continue;
        }
        // An input found in a folder keeps its place below that folder.
        fs::path below = name;
        if (i < folders.size() && !folders[i].empty())
            below = fs::path(in).lexically_relative(fs::path(folders[i]));
        plan.outputs.push_back((fs::path(*outdir) / below).string());
    }
    if (out && *out == "-") return plan;  // standard output replaces no file

    std::unordered_map<std::string, std::size_t> input_by_path;
    std::unordered_map<FileId, std::size_t, FileIdHash> input_by_id;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        input_by_path.emplace(canonical_text(inputs[i]), i);
        if (const auto id = file_id(inputs[i])) input_by_id.emplace(*id, i);
    }
    std::unordered_map<std::string, std::size_t> writer_of;
    for (std::size_t i = 0; i < plan.outputs.size(); ++i) {
        const std::string& o = plan.outputs[i];
        const std::string key = canonical_text(o);
        auto hit = input_by_path.find(key);
        std::optional<std::size_t> replaced;
        if (hit != input_by_path.end()) replaced = hit->second;
        if (const auto id = file_id(o); !replaced && id) {
            const auto by_id = input_by_id.find(*id);
            if (by_id != input_by_id.end()) replaced = by_id->second;
        }
        if (replaced) {
            plan.error = "output " + q(o) + " would replace the input " + q(inputs[*replaced]);
            return plan;
        }
        const auto [it, fresh] = writer_of.emplace(key, i);
        if (!fresh) {
            plan.error =
                q(inputs[it->second]) + " and " + q(inputs[i]) + " would both write " + q(o);
            return plan;
        }
    }
    return plan;
}

bool create_output_folders(const std::string& outdir, const std::vector<std::string>& outputs,
                           std::error_code& ec) {
    fs::create_directories(outdir, ec);
    for (const auto& o : outputs) {
        if (ec) return false;
        const fs::path parent = fs::path(o).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
    }
    return !ec;
}

}  // namespace vellix::cli
