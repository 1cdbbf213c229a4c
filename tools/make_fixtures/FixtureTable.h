// The media fixtures the test suite reads: stable names, fixed content.
#pragma once

#include "MediaDescription.h"

#include <vector>

// Bumped whenever a fixture's content or the set of fixtures changes, so cached folders are rebuilt.
inline constexpr int FixtureVersion = 11;

std::vector<TMediaDescription> MediaFixtures();
std::vector<TSplicedDescription> SplicedFixtures();
