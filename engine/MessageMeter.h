// A progress meter for programs and tests: progress is ignored, each message is kept, or
// written as a line to a stream when one is given.
#pragma once

#include "ProgressMeter.h"

#include <cstdio>
#include <string>
#include <vector>

class MessageMeter : public ProgressMeter {
public:
    explicit MessageMeter(std::FILE* echo = nullptr) : echo_(echo) {}

    bool SetRange(int, int) override { return true; }
    bool SetPosition(int) override { return true; }
    bool SetTitle(const char*) override { return true; }
    bool SetCaption(const char*) override { return true; }
    bool ShowMessage(const char* text) override {
        if (echo_)
            std::fprintf(echo_, "%s\n", text);
        else
            texts.push_back(text);
        return true;
    }

    std::vector<std::string> texts; // the messages kept, oldest first

private:
    std::FILE* echo_;
};
