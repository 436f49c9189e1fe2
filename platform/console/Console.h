// The process's text console: keys, and a screen buffer with a visible window, cursor and text
// attributes, as console programs drive it. Coordinates are 0-based buffer cells.
#pragma once

#include <cstdint>
#include <string>

struct ConsoleRect {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
};

struct ConsoleInfo {
    int columns = 80, rows = 25;      // buffer size
    ConsoleRect window{0, 0, 79, 24}; // visible window in buffer cells
    int cursorX = 0, cursorY = 0;
    uint16_t attributes = 0x07;
};

class Console {
public:
    // Attribute bits: foreground 1 blue, 2 green, 4 red, 8 intense; background the same << 4.
    static constexpr uint32_t kWrapAtEol = 0x2; // output mode bit

    virtual ~Console() = default;

    // Keys
    virtual bool KeyHit() = 0;
    virtual int GetKey() = 0; // waits for a key; -1 when input has ended
    // True once input has ended and every key read before has been taken.
    virtual bool InputEnded() { return false; }

    // Screen
    virtual bool GetInfo(ConsoleInfo* info) = 0;
    virtual bool SetBufferSize(int columns, int rows) = 0;
    virtual bool SetWindow(const ConsoleRect& window) = 0;
    virtual bool SetCursorPosition(int x, int y) = 0;
    virtual bool FillBlanks(int count, int x, int y) = 0; // blanks count cells from (x, y)
    virtual bool SetTextAttribute(uint16_t attributes) = 0;
    virtual bool GetMode(uint32_t* mode) = 0;
    virtual bool SetMode(uint32_t mode) = 0;
    virtual bool GetCursorInfo(int* size, bool* visible) = 0;
    virtual bool SetCursorInfo(int size, bool visible) = 0;
    virtual bool SetTitle(const std::string& title) = 0;
    virtual void Write(const std::string& text) = 0;

    // Desktop placement of the console's window, in pixels
    virtual bool DesktopRect(ConsoleRect* r) = 0;
    virtual bool WindowRect(ConsoleRect* r) = 0;
    virtual bool MoveWindowTo(int x, int y) = 0;
};

// The console of this process: the terminal when standard input or output is one, else a
// console of pipes (keys read from standard input, screen operations dropped).
Console& ProcessConsole();

// Key test and read on the process console.
bool ConsoleKeyHit();
int ConsoleGetKey();
