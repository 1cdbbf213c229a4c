/*
 * Keeps a batch's inputs and its taken outputs under two keys each: a normalised name, and a
 * (device, inode) pair for files that exist. AddInput fills the input sets, Check reads all four
 * sets, and AddOutput records a name that was accepted so later checks see it.
 */
#include "OutputCollisions.h"

#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// weakly_canonical resolves links in the part of the path that exists; when it fails, the name is
// only made absolute and lexically normalised, so its links stay unresolved.
fs::path Normal(const fs::path& path) {
    std::error_code error;
    const fs::path normal = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path).lexically_normal() : normal;
}

std::optional<std::pair<uintmax_t, uintmax_t>> FileId(const fs::path& path) {
    struct stat status {};
    // stat follows links, so a link to an input yields the input's id; a name that does not exist
    // yet gets no id and is compared by name only.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair<uintmax_t, uintmax_t>(status.st_dev, status.st_ino);
}

} // namespace

void TOutputCollisions::AddInput(const fs::path& file) {
    FInputs.insert(Normal(file));
    if (const auto id = FileId(file)) FInputIds.insert(*id);
}

TCollisionCheck TOutputCollisions::Check(const fs::path& source, const fs::path& target,
                                         bool replaceExisting) const {
    const std::string start = source.string() + ": the output " + target.string();
    const fs::path key = Normal(target);
    const auto id = FileId(target);
    // Refusals are checked in this order: an input comes before another job's output, and that
    // comes before an existing file.
    if (FInputs.contains(key) || (id && FInputIds.contains(*id)))
        return {TOutputCollision::OverwritesInput, start + " would overwrite an input"};
    const fs::path* owner = nullptr; // the source whose job writes the target already
    if (const auto taken = FOutputs.find(key); taken != FOutputs.end())
        owner = &taken->second;
    else if (const auto takenId = id ? FOutputIds.find(*id) : FOutputIds.end(); takenId != FOutputIds.end())
        owner = &takenId->second;
    if (owner) return {TOutputCollision::TakenOutput, start + " is already the output of " + owner->string()};
    if (!replaceExisting && id) return {TOutputCollision::Exists, start + " already exists"};
    return {};
}

void TOutputCollisions::AddOutput(const fs::path& source, const fs::path& target) {
    FOutputs.emplace(Normal(target), source);
    if (const auto id = FileId(target)) FOutputIds.emplace(*id, source);
}
