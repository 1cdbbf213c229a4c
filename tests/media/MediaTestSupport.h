// Shared helpers of the media tests: loading the libraries once per test process and finding the
// generated media fixtures.
#pragma once

#include <string>

// Loads the converter's and the player's library sets; false (with the loader's text in
// *error) when that fails.
bool LoadMediaLibraries(std::string* error = nullptr);

// Full path of a generated fixture file.
std::string FixturePath(const std::string& name);
std::wstring FixturePathW(const std::wstring& name);

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TTempFolder {
  public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

  private:
    std::string FPath;
};

#define ASSERT_MEDIA_LIBRARIES()                                                                             \
    do {                                                                                                     \
        std::string loadError_;                                                                              \
        ASSERT_TRUE(LoadMediaLibraries(&loadError_)) << loadError_;                                          \
    } while (0)

#include <vector>

// Collects the media libraries' log lines (level and formatted text) while it lives.
class TLibraryLogCapture {
  public:
    TLibraryLogCapture();
    ~TLibraryLogCapture();
    struct TLine {
        int Level;
        std::string Text;
    };
    const std::vector<TLine>& Lines() const;
    bool Contains(int level, const std::string& text) const;
};
