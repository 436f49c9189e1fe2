// A console kept in memory: a cell buffer, a key queue and a desktop, for exact tests.
#pragma once

#include "Console.h"

#include <deque>
#include <vector>

// A test plays the user with PushKey and the two rectangle setters, lets the code under test call
// the Console overrides, then checks the outcome through Row, AttributeAt and Title.
class MemoryConsole : public Console {
public:
    MemoryConsole(int columns = 80, int rows = 25);

    void PushKey(int key) { keys_.push_back(key); }
    std::string Row(int y) const; // the characters of a buffer row
    uint16_t AttributeAt(int x, int y) const;
    const std::string& Title() const { return title_; }
    void SetDesktop(const ConsoleRect& r) { desktop_ = r; }
    void SetWindowPixels(const ConsoleRect& r) { pixels_ = r; }
    void Fill(char c); // writes c in every cell (to see what blanking touched)

    bool KeyHit() override { return !keys_.empty(); }
    int GetKey() override;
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

private:
    struct Cell {
        char c = ' ';
        // Low three bits set and no background bits: white or light grey text on black.
        uint16_t a = 0x07;
    };
    // Cells lie row after row, so with 80 columns the cell (3, 2) is index 2 * 80 + 3 = 163.
    // Nothing is range-checked here: callers must keep x and y inside the buffer, and cells_ must
    // be laid out for the present info_.columns.
    Cell& at(int x, int y) { return cells_[size_t(y) * size_t(info_.columns) + size_t(x)]; }
    const Cell& at(int x, int y) const {
        return cells_[size_t(y) * size_t(info_.columns) + size_t(x)];
    }

    ConsoleInfo info_;
    std::vector<Cell> cells_;
    std::deque<int> keys_;
    uint32_t mode_ = 0x3;
    int cursorSize_ = 25;
    bool cursorVisible_ = true;
    std::string title_;
    ConsoleRect desktop_{0, 0, 1920, 1080};
    // Right and bottom are the far edges: 640 by 400 pixels, which is 80 by 25 cells of 8 by 16.
    ConsoleRect pixels_{100, 100, 100 + 640, 100 + 400};
};
