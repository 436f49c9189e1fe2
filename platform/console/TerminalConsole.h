// The process console on a terminal (raw keys, ANSI and OSC escapes) or on pipes.
#pragma once

#include "Console.h"
#include "KeyDecoder.h"

#include <termios.h>

class TerminalConsole : public Console {
public:
    TerminalConsole(int inFd, int outFd);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // Puts the terminal back as it was (also run on exit and on fatal signals).
    void Restore();

    bool KeyHit() override;
    int GetKey() override;
    bool InputEnded() override { return inputEnded_ && !keys_.HasKey() && !keys_.Pending(); }
    bool GetInfo(ConsoleInfo* info) override;
    bool SetBufferSize(int columns, int rows) override;
    bool SetWindow(const ConsoleRect& window) override;
    bool SetCursorPosition(int x, int y) override;
    bool FillBlanks(int count, int x, int y) override;
    bool SetTextAttribute(uint16_t attributes) override;
    bool GetMode(uint32_t* mode) override;
    bool SetMode(uint32_t mode) override;
    bool GetCursorInfo(int* size, bool* visible) override;
    bool SetCursorInfo(int size, bool visible) override;
    bool SetTitle(const std::string& title) override;
    void Write(const std::string& text) override;
    bool DesktopRect(ConsoleRect* r) override;
    bool WindowRect(ConsoleRect* r) override;
    bool MoveWindowTo(int x, int y) override;

    // The ANSI select-graphic-rendition text of a console attribute word.
    static std::string AttributeEscape(uint16_t attributes);

private:
    bool readInput(int timeoutMs);
    void escape(const std::string& s);

    int in_, out_;
    bool inTty_, outTty_;
    bool raw_ = false;
    bool inputEnded_ = false;
    termios saved_{};
    KeyDecoder keys_;
    ConsoleInfo info_;
    uint32_t mode_ = 0x3;
    int cursorSize_ = 25;
    bool cursorVisible_ = true;
    int windowX_ = 0, windowY_ = 0;
};
