/*
 * Builds the scratch folder's wide names, its sorted listing, and whole-file text reading and
 * writing, with names passed through Platform's WideName and NativePath.
 */
#include "AppCoreTestSupport.h"

#include "Platform.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::wstring TScratchFolder::Wide() const {
    return Platform::WideName(FPath);
}

std::wstring TScratchFolder::File(const std::string& name) const {
    return Platform::WideName(FPath / name);
}

// Sorting gives tests a fixed order whatever order the directory returns.
std::vector<std::string> TScratchFolder::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FPath))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps the bytes, line endings included, exactly as stored.
std::string ReadText(const std::wstring& fileName) {
    std::ifstream in(Platform::NativePath(fileName), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::wstring& fileName, const std::string& text) {
    // trunc replaces any earlier content with the whole text.
    std::ofstream out(Platform::NativePath(fileName), std::ios::binary | std::ios::trunc);
    out << text;
}
