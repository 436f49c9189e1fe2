// A multi-document frame for the toolkit backend's tests driven by real X input: two documents,
// each a list of its own, the Window menu, a tool bar and a status bar; commands rename and
// close the active document.
#include "MdiFrame.h"
#include "Program.h"

#include <cstdio>
#include <memory>
#include <vector>

using namespace vkui;

namespace {

// The UI scripts choose commands by number, such as "menu 102" to rename, so the values that
// follow from CmdNew must keep their order.
enum : int {
    IdList = 10,
    CmdNew = 100,
    CmdClose,
    CmdRename,
    CmdNothing,
    CmdTool = 200,
    // The Window menu's ids run from 0xFF00 to 0xFF0F, 16 in all; the first document's item is
    // 65280.
    FirstWindow = 0xFF00,
    LastWindow = 0xFF0F,
};

DialogTemplate frameTemplate() {
    DialogTemplate t;
    t.id = 1;
    t.caption = "Documents sample";
    t.pixels = true;
    t.w = 480;
    t.h = 300;
    t.menu = {{0, "&File", 0}, {CmdNew, "&New"}};
    return t;
}

DialogTemplate documentTemplate(const std::string& caption) {
    DialogTemplate t;
    t.id = 2;
    t.caption = caption;
    t.pixels = true;
    t.w = 480;
    t.h = 300;
    t.controls = {{IdList, Kind::ListView, "", 0, 0, 480, 300, Fill}};
    // The disabled "(none)" item holds the place of the document list, with the id and text that
    // the frame passes to SetWindowMenu.
    t.menu = {{0, "&File", 0},        {CmdNew, "&New"},  {CmdClose, "&Close"},
              {CmdRename, "&Rename"}, {0, "&Window", 0}, {FirstWindow, "(none)", 1, Disabled}};
    return t;
}

class Documents : public MdiFrame {
public:
    Documents() : MdiFrame(frameTemplate()) {
        SetWindowMenu(FirstWindow, LastWindow, "(none)");
        SetToolBar({{CmdTool, "New", -1, 0, "Opens a document"}}, {});
        SetStatusPanes({-1, 160});
        SetAccelerator(KeyEscape, CmdNothing); // Escape closes a drop-down, not the frame
        // Closed documents stay in docs_, so a number is not used again: after the two opened at
        // the start comes "document 3", even if one was closed.
        On(CmdNew, Clicked, [this] { open("document " + std::to_string(docs_.size() + 1)); });
        On(CmdTool, Clicked, [this] { open("document " + std::to_string(docs_.size() + 1)); });
        On(CmdClose, Clicked, [this] {
            if (ActiveChild()) ActiveChild()->DestroyWindow();
        });
        On(CmdRename, Clicked, [this] {
            if (ActiveChild()) ActiveChild()->SetCaption("renamed.txt");
        });
    }

protected:
    bool OnInitDialog() override {
        // The documents open from a posted message, not within this method; "second.txt" is opened
        // last and so starts as the active one.
        PostMessage(kOpen);
        OnMessage(kOpen, [this](intptr_t, intptr_t) {
            open("first.txt");
            open("second.txt");
            return 0;
        });
        return true;
    }
    // A null child means that no document is active, which empties the pane. The flush lets a
    // script that polls the redirected output see the line at once.
    void OnChildActivated(Dialog* child) override {
        SetStatusText(1, child ? child->Caption() : "");
        std::printf("activated %s\n", child ? child->Caption().c_str() : "none");
        std::fflush(stdout);
    }

private:
    static constexpr unsigned kOpen = 0x400 + 1;
    void open(const std::string& caption) {
        // Holding each Dialog by pointer keeps its address fixed when the vector grows.
        docs_.push_back(std::make_unique<Dialog>(documentTemplate(caption)));
        Dialog& d = *docs_.back();
        if (!OpenChild(d)) return;
        Control& list = d.At(IdList);
        list.AddColumn({"Row of " + caption, 200, 0});
        for (int i = 0; i < 3; ++i) list.AddItem(caption + " row " + std::to_string(i));
    }
    std::vector<std::unique_ptr<Dialog>> docs_;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    UiOptions options;
    std::string error;
    if (!ParseUiOptions(args, options, error)) return 2;
    return RunUi(options, "ui_wx_mdi", [] {
        Documents frame;
        const int r = frame.DoModal();
        // The dialog's result is only printed; the callback returns 0 whatever it was.
        std::printf("result %d\n", r);
        return 0;
    });
}
