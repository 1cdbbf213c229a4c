/*
 * Tests the process-wide FFLoader: the library file name for each type, loading and unloading the
 * converter and player sets, binding and clearing the ff:: function pointers, folder and per-file
 * overrides, major-version checks, and undoing a partly loaded set. The two sets share libraries,
 * so unloading one keeps whatever the other still holds. FFLoader and its overrides are global, so
 * each test relies on TearDown to return it to nothing loaded and no overrides; otherwise state
 * would carry into the next test.
 */
#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "MediaTestSupport.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Every library type the tests touch; TearDown and the missing-library test walk it so that no
// library goes unchecked.
const TLibraryType AllLibraries[] = {LibAVCodec, LibAVDevice, LibAVFilter, LibAVFormat,  LibAVUtil,
                                     LibSwScale, LibMyUtil,   LibSDL,      LibSwResample};

// Every test leaves the process-wide loader as it found it: nothing loaded, no overrides.
class LoaderTest : public ::testing::Test {
  protected:
    // The sets are unloaded first, then each library on its own, to catch those a test loaded
    // singly, such as LibSwScale or LibAVUtil. Each file override is cleared so the default name
    // is built again.
    void TearDown() override {
        FFLoader.UnloadLibs(ConverterLibraries);
        FFLoader.UnloadLibs(PlayerLibraries);
        FFLoader.UnloadLibs({LibAVDevice});
        for (TLibraryType lib : AllLibraries) {
            FFLoader.UnloadLibs({lib});
            FFLoader.SetLibraryFile(lib, L"");
        }
        FFLoader.SetLibraryPath(L"");
    }

    // Puts a stand-in library into the folder under the name the loader builds for LibSwScale.
    static void PlaceFakeSwScale(const TTempFolder& folder, const char* source) {
        // std::filesystem::copy_file throws if the target exists, so it is called at most once per
        // fresh TTempFolder.
        std::filesystem::copy_file(source, folder.File("libswscale.so.6"));
    }
};

TEST_F(LoaderTest, LibraryFileNamesFollowTheSharedObjectConvention) {
    const struct {
        TLibraryType Lib;
        const wchar_t* Name;
    } cases[] = {
        {LibAVCodec, L"libavcodec.so.59"},
        {LibAVDevice, L"libavdevice.so.59"},
        {LibAVFilter, L"libavfilter.so.8"},
        {LibAVFormat, L"libavformat.so.59"},
        {LibAVUtil, L"libavutil.so.57"},
        {LibSwScale, L"libswscale.so.6"},
        {LibMyUtil, L"libc.so.6"},
        {LibSDL, L"libSDL2-2.0.so.0"},
        {LibSwResample, L"libswresample.so.4"},
    };
    // LibMyUtil is the C library; its functions, such as ff::my_strtol, are bound like the media
    // libraries' own.
    for (const auto& c : cases)
        EXPECT_EQ(FFLoader.LibraryFileName(c.Lib), c.Name);

    // A file override replaces the built name exactly as given, path included.
    FFLoader.SetLibraryFile(LibSDL, L"/opt/sdl/libSDL2.so");
    EXPECT_EQ(FFLoader.LibraryFileName(LibSDL), L"/opt/sdl/libSDL2.so");
}

TEST_F(LoaderTest, LoadsBothSetsFromTheSystemAndBindsTheirFunctions) {
    ASSERT_TRUE(FFLoader.LoadLibs(ConverterLibraries)) << FFLoader.LastErrMsg();
    ASSERT_TRUE(FFLoader.LoadLibs(PlayerLibraries)) << FFLoader.LastErrMsg();
    EXPECT_TRUE(FFLoader.Loaded(ConverterLibraries));
    EXPECT_TRUE(FFLoader.Loaded(PlayerLibraries));
    // LibAVDevice belongs to neither set, so loading both must not pull it in.
    EXPECT_FALSE(FFLoader.IsLoaded(LibAVDevice)); // in neither set

    ASSERT_NE(ff::avutil_version, nullptr);
    // The bound avutil must report the same major version as the headers this test was compiled
    // with.
    EXPECT_EQ(AV_VERSION_MAJOR(ff::avutil_version()), LIBAVUTIL_VERSION_MAJOR);
    ASSERT_NE(ff::my_strtol, nullptr);
    EXPECT_EQ(ff::my_strtol("42", nullptr, 10), 42);
    ASSERT_NE(ff::avcodec_find_encoder_by_name, nullptr);
    EXPECT_NE(ff::avcodec_find_encoder_by_name("mpeg4"), nullptr);

    FFLoader.UnloadLibs(ConverterLibraries);
    FFLoader.UnloadLibs(PlayerLibraries);
    EXPECT_FALSE(FFLoader.IsLoaded(LibAVCodec));
    // Unloading sets the bound pointers back to nullptr, so a check for null shows whether a
    // function can be called.
    EXPECT_EQ(ff::avutil_version, nullptr);
    EXPECT_EQ(ff::avcodec_find_encoder_by_name, nullptr);
}

// An empty set is refused by both calls, so Loaded({}) is not true just because nothing is
// missing.
TEST_F(LoaderTest, AnEmptySetIsRefused) {
    EXPECT_FALSE(FFLoader.LoadLibs({}));
    EXPECT_FALSE(FFLoader.Loaded({}));
}

TEST_F(LoaderTest, TheLibraryFolderIsSearchedFirst) {
    TTempFolder folder;
    PlaceFakeSwScale(folder, VELMORA_FAKE_SWSCALE_PARTIAL);
    FFLoader.SetLibraryPath(WideText::FromUtf8(folder.Path()));

    // the stand-in lacks sws_alloc_context: the error names it, so the folder's copy was taken
    EXPECT_FALSE(FFLoader.LoadLibs({LibSwScale}));
    // rfind with position 0 is a prefix test. The library lacks sws_alloc_context, so this error
    // can only come from the copy in the folder.
    EXPECT_EQ(FFLoader.LastErrMsg().rfind("Load function sws_alloc_context@libswscale.so.6 error: ", 0), 0u)
        << FFLoader.LastErrMsg();
    EXPECT_NE(FFLoader.LastErrMsg().find(folder.File("libswscale.so.6")), std::string::npos);
    EXPECT_FALSE(FFLoader.IsLoaded(LibSwScale));
    // a failed binding leaves no entry pointing into the released library
    EXPECT_EQ(ff::swscale_version, nullptr);
}

// Both loads fail on the partial library, yet the folder, with a slash added, goes in front of
// LD_LIBRARY_PATH just once: for example "/tmp/x/:/somewhere/else".
TEST_F(LoaderTest, TheFolderPrefixesTheLibrarySearchPathOnce) {
    TTempFolder folder;
    PlaceFakeSwScale(folder, VELMORA_FAKE_SWSCALE_PARTIAL);
    setenv("LD_LIBRARY_PATH", "/somewhere/else", 1);
    FFLoader.SetLibraryPath(WideText::FromUtf8(folder.Path()));

    FFLoader.LoadLibs({LibSwScale});
    FFLoader.LoadLibs({LibSwScale});
    EXPECT_EQ(std::string(std::getenv("LD_LIBRARY_PATH")), folder.Path() + "/:/somewhere/else");
}

TEST_F(LoaderTest, AFileMissingFromTheFolderGoesToTheSystemSearch) {
    TTempFolder folder;
    // A trailing slash is accepted. The folder is empty, so avutil is found by the system search.
    FFLoader.SetLibraryPath(WideText::FromUtf8(folder.Path()) + L"/");
    ASSERT_TRUE(FFLoader.LoadLibs({LibAVUtil})) << FFLoader.LastErrMsg();
    EXPECT_TRUE(FFLoader.IsLoaded(LibAVUtil));
}

// A file override that includes a folder is opened at that path and not searched for; the error
// quoting the path shows this.
TEST_F(LoaderTest, AFileNameWithAFolderIsUsedAsItIs) {
    TTempFolder folder;
    PlaceFakeSwScale(folder, VELMORA_FAKE_SWSCALE_PARTIAL);
    FFLoader.SetLibraryFile(LibSwScale, WideText::FromUtf8(folder.File("libswscale.so.6")));
    EXPECT_FALSE(FFLoader.LoadLibs({LibSwScale}));
    EXPECT_NE(FFLoader.LastErrMsg().find(folder.File("libswscale.so.6")), std::string::npos)
        << FFLoader.LastErrMsg();
}

// The version is checked before any binding: the old major gives this exact message, and sws_scale
// stays null.
TEST_F(LoaderTest, AWrongMajorVersionIsRefusedWithAClearMessage) {
    TTempFolder folder;
    PlaceFakeSwScale(folder, VELMORA_FAKE_SWSCALE_OLD);
    FFLoader.SetLibraryPath(WideText::FromUtf8(folder.Path()));
    EXPECT_FALSE(FFLoader.LoadLibs({LibSwScale}));
    EXPECT_EQ(FFLoader.LastErrMsg(),
              "Load library libswscale.so.6 error: version 5.0.0 found, major version 6 required");
    EXPECT_FALSE(FFLoader.IsLoaded(LibSwScale));
    EXPECT_EQ(ff::sws_scale, nullptr);
}

TEST_F(LoaderTest, VersionCheckComparesMajorVersions) {
    // Only the major version counts: minor 99 passes for the right major, and major 60 fails. SDL
    // needs major 2, and the C library is always accepted.
    EXPECT_EQ(CheckLibraryVersion(LibAVCodec, AV_VERSION_INT(LIBAVCODEC_VERSION_MAJOR, 99, 100)), "");
    EXPECT_EQ(CheckLibraryVersion(LibAVCodec, AV_VERSION_INT(60, 3, 100)),
              "version 60.3.100 found, major version 59 required");
    EXPECT_EQ(CheckLibraryVersion(LibSDL, AV_VERSION_INT(2, 26, 5)), "");
    EXPECT_NE(CheckLibraryVersion(LibSDL, AV_VERSION_INT(1, 2, 15)), "");
    EXPECT_EQ(CheckLibraryVersion(LibMyUtil, 0), ""); // the C library has no version to check
}

// Pointing the C library at a missing file fails the whole converter set. Libraries of the set
// that had already loaded are released, so none remains.
TEST_F(LoaderTest, AMissingLibraryFailsTheSetAndLeavesNoneOfItLoaded) {
    FFLoader.SetLibraryFile(LibMyUtil, L"libvelmora-missing.so.1");
    EXPECT_FALSE(FFLoader.LoadLibs(ConverterLibraries));
    EXPECT_EQ(FFLoader.LastErrMsg().rfind("Load library libvelmora-missing.so.1 error: ", 0), 0u)
        << FFLoader.LastErrMsg();
    for (TLibraryType lib : AllLibraries)
        EXPECT_FALSE(FFLoader.IsLoaded(lib)) << lib;
}

TEST_F(LoaderTest, AFailedSetKeepsTheLibrariesAnotherSetHolds) {
    ASSERT_TRUE(FFLoader.LoadLibs(PlayerLibraries)) << FFLoader.LastErrMsg();
    FFLoader.SetLibraryFile(LibMyUtil, L"libvelmora-missing.so.1");
    EXPECT_FALSE(FFLoader.LoadLibs(ConverterLibraries));

    // Libraries shared with the player set stay loaded while it holds them, and their pointers
    // stay bound; LibAVFilter, wanted only by the failed set, is released.
    EXPECT_TRUE(FFLoader.Loaded(PlayerLibraries)); // still in use by the player
    EXPECT_NE(ff::avcodec_find_decoder, nullptr);
    EXPECT_FALSE(FFLoader.IsLoaded(LibAVFilter)); // only the failed set wanted it

    FFLoader.UnloadLibs(PlayerLibraries);
    EXPECT_FALSE(FFLoader.IsLoaded(LibAVCodec));
}

// Loading a set again keeps the same function addresses. Across load, unload and load cycles, the
// wide-name protocol is registered once.
TEST_F(LoaderTest, LoadingAgainChangesNothingAndRegistersTheProtocolOnce) {
    ASSERT_TRUE(FFLoader.LoadLibs(ConverterLibraries)) << FFLoader.LastErrMsg();
    auto* boundBefore = ff::avformat_open_input;
    ASSERT_TRUE(FFLoader.LoadLibs(ConverterLibraries));
    ASSERT_TRUE(FFLoader.LoadLibs(PlayerLibraries));
    EXPECT_EQ(ff::avformat_open_input, boundBefore);
    FFLoader.UnloadLibs(ConverterLibraries);
    FFLoader.UnloadLibs(PlayerLibraries);
    ASSERT_TRUE(FFLoader.LoadLibs(ConverterLibraries));
    EXPECT_EQ(WideNameProtocolRegistrations(), 1);
}

// A second unload of the same set does nothing. The player set is untouched, while LibMyUtil, held
// only by the converter set, is released.
TEST_F(LoaderTest, UnloadingASetTwiceIsHarmless) {
    ASSERT_TRUE(FFLoader.LoadLibs(ConverterLibraries));
    ASSERT_TRUE(FFLoader.LoadLibs(PlayerLibraries));
    FFLoader.UnloadLibs(ConverterLibraries);
    FFLoader.UnloadLibs(ConverterLibraries);
    EXPECT_TRUE(FFLoader.Loaded(PlayerLibraries));
    EXPECT_FALSE(FFLoader.IsLoaded(LibMyUtil));
}

} // namespace
