// The outputs of a batch of jobs: none may replace one of the batch's inputs or another job's
// output, and an existing file is replaced only when the caller allows it.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <cstdint>
#include <string>
#include <utility>

enum class TOutputCollision { None, OverwritesInput, TakenOutput, Exists };

struct TCollisionCheck {
    TOutputCollision Kind = TOutputCollision::None;
    std::string Refusal; // "<source>: the output <target> ..."; empty for None
};

// Names are compared after resolving ".", ".." and links of their existing part; files that exist
// are compared by device and inode too, so a hard link or another name of an input counts as that
// input. File names are the system's (Platform::NativePath of a job's names).
class TOutputCollisions {
  public:
    // Every input of the batch, before the first check.
    void AddInput(const std::filesystem::path& file);
    // Whether the job of source may write target; replaceExisting allows a file that exists (and
    // is neither an input nor another job's output).
    TCollisionCheck Check(const std::filesystem::path& source, const std::filesystem::path& target,
                          bool replaceExisting) const;
    // The job of source took target as its output.
    void AddOutput(const std::filesystem::path& source, const std::filesystem::path& target);

  private:
    using TFileId = std::pair<uintmax_t, uintmax_t>; // device, inode

    std::set<std::filesystem::path> FInputs;
    std::set<TFileId> FInputIds;
    std::map<std::filesystem::path, std::filesystem::path> FOutputs; // output name -> its source
    std::map<TFileId, std::filesystem::path> FOutputIds;             // existing output -> its source
};
