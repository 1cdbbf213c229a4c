// Fixtures made of several encoded files' bytes one after the other.
#pragma once

#include <filesystem>

// Writes every spliced fixture into folder, its parts first as files of their own that are
// removed once appended. Throws TFixtureError.
void WriteSplicedFixtures(const std::filesystem::path& folder);
