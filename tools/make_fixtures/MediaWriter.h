// Writes one fixture file from its description through the project's own output layer, so
// names the locale cannot carry go through the wide-name path.
#pragma once

#include "MediaDescription.h"

// Writes media to path (a complete file name, or an image-sequence pattern); throws TFixtureError.
void WriteMedia(const std::wstring& path, const TMediaDescription& media);
