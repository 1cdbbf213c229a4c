// Shared helpers of the application-core tests: a scratch folder, whole-file text access and a
// recorder that answers the user prompts.
#pragma once

#include "../media/MediaTestSupport.h"
#include "UserPrompts.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The media tests' temporary folder with the names the application core takes (wide file names)
// and a listing.
class TScratchFolder {
  public:
    TScratchFolder() : FPath(FFolder.Path()) {}

    const std::filesystem::path& Path() const { return FPath; }
    std::wstring Wide() const;
    std::wstring File(const std::string& name) const;
    // Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;

  private:
    TTempFolder FFolder;
    std::filesystem::path FPath;
};

std::string ReadText(const std::wstring& fileName);
void WriteText(const std::wstring& fileName, const std::string& text);

class TRecordingPrompts : public TUserPrompts {
  public:
    void Warning(const std::string& text) override { Warnings.push_back(text); }
    bool Question(const std::string& caption, const std::string& text) override {
        Questions.emplace_back(caption, text);
        return Answer;
    }

    std::vector<std::string> Warnings;
    std::vector<std::pair<std::string, std::string>> Questions;
    bool Answer = true;
};
