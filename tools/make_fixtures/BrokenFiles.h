// Inputs that are not valid media: cut copies of good fixtures, an empty file, random bytes,
// plain text and a folder that carries a media extension.
#pragma once

#include <filesystem>

// Writes the broken fixtures into folder; the cut copies are taken from the good fixtures
// already written there. Throws TFixtureError.
void WriteBrokenFixtures(const std::filesystem::path& folder);
