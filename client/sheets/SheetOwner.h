// What a feature sheet and its pages need of the window that opens them (the scene editor's
// main dialog): its window, the tool-tip switch, the current source and listener, the unit
// conversion, and the call that forgets a sheet whose window has gone.
#pragma once

class CUnitConversion;

namespace vkui {
class Dialog;
}

namespace sheets {

class SheetOwner {
public:
    virtual ~SheetOwner() = default;
    virtual vkui::Dialog* Window() = 0;
    virtual bool ToolTipsEnabled() const = 0;
    virtual int CurrentSource() const = 0;
    virtual int CurrentListener() const = 0;
    // The unit conversion the pages show lengths in; null when there is none.
    virtual CUnitConversion* UnitConversion() const = 0;
    // The sheet with this closing code has lost its window: its pages and it are deleted.
    virtual int OnSheetClosed(int code) = 0;
};

} // namespace sheets
