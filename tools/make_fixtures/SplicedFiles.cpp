/*
 * Builds each spliced fixture by writing its parts one at a time as temporary files in the same
 * folder, appending each part's bytes to the target in order and deleting the part afterwards.
 */
#include "SplicedFiles.h"

#include "FixtureErrors.h"
#include "FixtureTable.h"
#include "MediaWriter.h"
#include "FileNames/WideText.h"

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void Append(std::ofstream& out, const fs::path& part) {
    std::ifstream in(part, std::ios::binary);
    if (!in) Fail(part.string() + ": cannot read the part");
    out << in.rdbuf();
}

void WriteSpliced(const fs::path& folder, const TSplicedDescription& spliced) {
    const fs::path target = folder / WideText::ToUtf8(spliced.FileName);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < spliced.Parts.size(); ++i) {
        // the part keeps the target's extension, which chooses its muxer
        const fs::path part = folder / (".part" + std::to_string(i) + "-" + target.filename().string());
        TMediaDescription media = spliced.Parts[i];
        media.FileName = WideText::FromUtf8(part.string());
        WriteMedia(media.FileName, media);
        Append(out, part);
        fs::remove(part);
    }
    out.close();
    // Stream error flags stick, so this one check after closing also covers a failed open or a
    // failed append.
    if (!out) Fail(target.string() + ": cannot write the file");
}

} // namespace

void WriteSplicedFixtures(const fs::path& folder) {
    for (const TSplicedDescription& spliced : SplicedFixtures())
        WriteSpliced(folder, spliced);
}
