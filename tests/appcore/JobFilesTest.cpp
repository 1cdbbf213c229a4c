// The open dialog's filters, the media names a dropped folder contributes, and the error text rule
// and stored-value rules of the main window.
#include "AppCoreTestSupport.h"
#include "ExceptionText.h"
#include "JobFiles.h"
#include "MainSettings.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Whether a name matches one of the space-separated wildcard patterns, as the file dialog matches.
bool Matches(const std::string& patterns, const std::string& name) {
    // Splits on spaces, skipping empty pieces, and tries each piece as a wildcard; the first match
    // returns true and no match returns false. wildcardToRegularExpression anchors the whole name,
    // so "*.avi" does not match "clip.avix".
    for (const QString& pattern : QString::fromStdString(patterns).split(' ', Qt::SkipEmptyParts)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
        if (re.match(QString::fromStdString(name)).hasMatch()) return true;
    }
    return false;
}

void Touch(const fs::path& file) {
    // Makes any missing parent folders first. The byte written only makes the entry a regular
    // file.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

} // namespace

// The filter list is expected to hold 35 entries: video first, audio second and all files last.
// Entry 15 shows that the description and the patterns are kept apart, with the patterns joined by
// semicolons.
TEST(OpenDialogFilters, ListsTheFiltersInOrder) {
    const auto& filters = OpenDialogFilters();
    ASSERT_EQ(filters.size(), 35u);
    EXPECT_STREQ(filters.front().Description, "All Supported Video Formats");
    EXPECT_STREQ(filters[1].Description, "All Supported Audio Formats");
    EXPECT_STREQ(filters[15].Description, "H.264/MPEG4 AVC Video files (*.mts,*.m2ts)");
    EXPECT_STREQ(filters[15].Patterns, "*.mts;*.m2ts");
    EXPECT_STREQ(filters.back().Description, "All files (*.*)");
}

// CaseBlindPatterns turns a semicolon list into space-separated patterns and spells each letter as
// a bracket pair, while digits, dots and stars stay as they are. A trailing semicolon adds no
// extra pattern. "*.*" must also match "README", a name with no dot.
TEST(OpenDialogFilters, PatternsMatchEveryLetterCase) {
    const struct {
        const char* Patterns;
        const char* Name;
        bool Match;
    } cases[] = {
        {"*.avi", "clip.avi", true},
        {"*.avi", "CLIP.AVI", true},
        {"*.avi", "clip.Avi", true},
        {"*.avi", "clip.avix", false},
        {"*.mpg;*.mpeg", "a.MPEG", true},
        {"*.3gp;*.3g2", "phone.3G2", true},
        {"*.AVI;*.MKV;", "film.mkv", true},
        {"*.AVI;*.MKV;", "film.mp4", false},
        {"*.*", "README", true},
        {"*.*", "a.b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Matches(CaseBlindPatterns(c.Patterns), c.Name), c.Match) << c.Patterns << " " << c.Name;
    EXPECT_EQ(CaseBlindPatterns("*.mp4;*.m4v"), "*.[mM][pP]4 *.[mM]4[vV]");
}

// Only the text after the last dot counts, in any case. "a.mkv.part" ends in "part" and is
// refused. ".mkv" counts as an mkv name. "a." and a bare "mkv" are refused, and so is "a.m4v".
TEST(MediaNames, SupportedExtensionsInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"a.mkv", true}, {"a.MKV", true},       {"a.Mp3", true}, {"folder.d/a.flac", true}, {"a.txt", false},
        {"mkv", false},  {"a.mkv.part", false}, {".mkv", true},  {"a.m4v", false},          {"a.", false},
    };
    for (const auto& [name, supported] : cases)
        EXPECT_EQ(IsSupportedMediaName(name), supported) << name;
}

TEST(MediaNames, FolderWalkIsRecursiveSortedAndSkipsOtherFiles) {
    // The tree holds supported names at three depths, a text file, an empty folder and a link back
    // to the root. The result is expected sorted, with each file listed once and only the four
    // media names.
    TScratchFolder folder;
    const fs::path root = folder.Path();
    Touch(root / "b.mkv");
    Touch(root / "A.MP3");
    Touch(root / "notes.txt");
    Touch(root / "sub" / "c.wav");
    Touch(root / "sub" / "deeper" / "a.avi");
    fs::create_directories(root / "empty");
    fs::create_directory_symlink(root, root / "sub" / "loop"); // not followed
    const std::vector<std::wstring> files = CollectMediaFiles(folder.Wide());
    std::vector<std::wstring> relative;
    for (const std::wstring& file : files)
        relative.push_back(fs::path(file).lexically_relative(root).wstring());
    EXPECT_EQ(relative, (std::vector<std::wstring>{L"A.MP3", L"b.mkv", L"sub/c.wav", L"sub/deeper/a.avi"}));
    // A folder that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(CollectMediaFiles(folder.File("missing")).empty());
    int asked = 0;
    // The callback says true from its first call and the walk then returns nothing. asked shows
    // that the walk did call it.
    EXPECT_TRUE(CollectMediaFiles(folder.Wide(), [&] { return ++asked > 0; }).empty());
    EXPECT_GT(asked, 0);
}

// A period is added only when the last character sorts above '.' (0x2E). Letters, digits, '?'
// (0x3F) and '/' (0x2F) get one. A quote, '!', a blank, ',' and '.' itself do not. An empty text
// stays empty.
TEST(ExceptionText, PeriodAfterTextsEndingAboveIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Unknown encoder x", "Unknown encoder x."},
        {"Unknown encoder 'x'", "Unknown encoder 'x'"}, // a quote sorts before the period
        {"code 22", "code 22."},
        {"Really?", "Really?."},
        {"Stop!", "Stop!"},
        {"Done.", "Done."},
        {"Trailing blank ", "Trailing blank "},
        {"comma,", "comma,"},
        {"slash/", "slash/."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ExceptionMessageText(message), shown) << message;
}

// A fresh file gives theme 0, volume 0, mute false and the given default folder. In the table, a
// value that is not a number falls back like a missing key: theme 0, mute false. A number out of
// range gets its own fallback: theme -1 for 7 or -1, and volume 64 for 129 or -5. A mute of 2
// gives no value at all.
TEST(MainSettings, OutOfRangeValuesFollowTheirRules) {
    TScratchFolder folder;
    TIniFile settings(folder.File("settings.ini"));
    EXPECT_EQ(StoredThemeIndex(settings), 0);
    EXPECT_EQ(StoredVolume(settings), 0);
    EXPECT_EQ(StoredMute(settings), std::optional<bool>(false));
    EXPECT_EQ(StoredOutputFolder(settings, "/home/u/videoconverter"), "/home/u/videoconverter");
    const struct {
        const char* Key;
        const char* Value;
        int Theme;
        int Volume;
        std::optional<bool> Mute;
    } cases[] = {
        {"skinIndex", "6", 6, 0, false}, {"skinIndex", "7", -1, 0, false}, {"skinIndex", "-1", -1, 0, false},
        {"skinIndex", "x", 0, 0, false}, {"volume", "128", 0, 128, false}, {"volume", "129", 0, 64, false},
        {"volume", "-5", 0, 64, false},  {"mute", "1", 0, 0, true},        {"mute", "2", 0, 0, std::nullopt},
        {"mute", "yes", 0, 0, false},
    };
    for (const auto& c : cases) {
        // Each case writes one key into a new file, so the other two keys keep their defaults.
        TScratchFolder scratch;
        TIniFile file(scratch.File("settings.ini"));
        file.WriteString("settings", c.Key, c.Value);
        EXPECT_EQ(StoredThemeIndex(file), c.Theme) << c.Key << "=" << c.Value;
        EXPECT_EQ(StoredVolume(file), c.Volume) << c.Key << "=" << c.Value;
        EXPECT_EQ(StoredMute(file), c.Mute) << c.Key << "=" << c.Value;
    }
}
