// The fixture of the engine option tests: a reinitialised engine whose log lines are recorded.
#pragma once

#include "FFmpeg/Engine.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

struct TLogLine {
    int Level;
    std::string Text;
};

class EngineOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        Engine.Reinitialize();
        Engine.OnLog = [this](TCustomFFmpeg* sender, int level, const std::string& msg) {
            EXPECT_EQ(sender, &Engine);
            Lines.push_back({level, msg});
        };
    }

    std::string Rejection(const std::string& name, const std::string& value) {
        return RejectionBy(Engine, name, value);
    }

    // The message of the FFmpegException the option raises, or a note that it raised none.
    static std::string RejectionBy(TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
        try {
            engine.ParseOption(name, value);
        } catch (const FFmpegException& e) {
            return e.what();
        }
        return "(accepted)";
    }

    bool Logged(int level, const std::string& text) const {
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const TLogLine& l) { return l.Level == level && l.Text == text; });
    }

    TCustomFFmpeg Engine;
    std::vector<TLogLine> Lines;
};
