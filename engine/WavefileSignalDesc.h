// What a source plays from a wave file on the server: the file's name, the options the server
// opens it with, and the one text form of both.
#pragma once

#include <QsaVaneTypes.h>

#include <cstdint>
#include <string>

class WavefileSignalDesc {
public:
    WavefileSignalDesc();

    // Composes the text form, keeps it and returns it.
    const char* Format();
    // Length of the text as last composed.
    int TextLength() const { return int(text_.size()); }
    int FormattedLength() {
        Format();
        return TextLength();
    }
    // Reads a text form; fields read before a failure keep their new values.
    bool Parse(const char* text);

    // Strict order of the wave cache: name without regard to case, then the options.
    bool operator<(const WavefileSignalDesc& other) const;
    bool Equivalent(const WavefileSignalDesc& other) const {
        return !(*this < other) && !(other < *this);
    }

    std::string name;
    QsaWaveOpenDesc desc;
    const std::string& Text() const { return text_; }

private:
    void ResetOptions();
    std::string text_;
};
