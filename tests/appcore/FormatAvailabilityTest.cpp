// Which formats the installed libraries can write: a format whose default encoder they lack is
// named with the missing encoders.
#include "FormatAvailability.h"

#include "../media/MediaTestSupport.h"
#include "AppCoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatAvailability, AFormatLackingAnEncoderNamesIt) {
    ASSERT_MEDIA_LIBRARIES();
    const struct {
        const char* Lists; // the catalogue's encoder lists of format 500
        bool Installed;
        const char* Reason;
    } cases[] = {
        {"VideoEncoder=MPEG-4\nAudioEncoder=MP3\n", true, ""},
        // stored profiles name encoders this library build knows under another name
        {"VideoEncoder=null\nAudioEncoder=AAC\n", true, ""},
        {"VideoEncoder=null\nAudioEncoder=null\n", true, ""},
        // the modern formats' catalogue names stand for encoders this platform's libraries have
        {"VideoEncoder=h265\nAudioEncoder=aac\n", true, ""},
        {"VideoEncoder=AV1\nAudioEncoder=Opus\n", true, ""},
        {"VideoEncoder=vp9\nAudioEncoder=flac\n", true, ""},
        {"VideoEncoder=WMV3\nAudioEncoder=MP3\n", false,
         "The installed FFmpeg libraries have no encoder \"wmv3\"."},
        {"VideoEncoder=MPEG-4\nAudioEncoder=AMR_NB\n", false,
         "The installed FFmpeg libraries have no encoder \"libamr_nb\"."},
        {"VideoEncoder=WMV3\nAudioEncoder=AMR_NB\n", false,
         "The installed FFmpeg libraries have no encoders \"wmv3\" and \"libamr_nb\"."},
    };
    const TScratchFolder folder;
    for (const auto& c : cases) {
        WriteText(folder.File("catalogue.ini"), std::string("[formatInfo500]\n") + c.Lists);
        const TIniFile catalogue(folder.File("catalogue.ini"));
        std::string reason;
        EXPECT_EQ(FormatInstalled(catalogue, 500, &reason), c.Installed) << c.Lists;
        EXPECT_EQ(reason, c.Reason) << c.Lists;
        EXPECT_EQ(FormatInstalled(catalogue, 500), c.Installed) << "the reason is optional";
    }
}

} // namespace
