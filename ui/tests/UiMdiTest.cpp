// The multi-document frame on the model backend: documents opened, activated by the program, the
// Window menu and a script, renamed and closed; the bar shows the active document's menu.
#include "MdiFrame.h"
#include "ModelBackend.h"
#include "Script.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vkui;

namespace {

enum : int { CmdNew = 100, CmdEdit = 101, FirstWindow = 200, LastWindow = 209, IdList = 10 };

DialogTemplate frameTemplate() {
    DialogTemplate t;
    t.id = 1;
    t.caption = "Editor";
    t.pixels = true;
    t.w = 300;
    t.h = 200;
    t.menu = {{0, "&File", 0}, {CmdNew, "&New"}};
    return t;
}

DialogTemplate documentTemplate(const std::string& caption) {
    DialogTemplate t;
    t.id = 2;
    t.caption = caption;
    t.pixels = true;
    t.w = 300;
    t.h = 200;
    t.controls = {{IdList, Kind::ListView, "", 0, 0, 300, 200, Fill}};
    t.menu = {{0, "&File", 0},    {CmdNew, "&New"},  {0, "&Edit", 0},
              {CmdEdit, "&Edit"}, {0, "&Window", 0}, {FirstWindow, "(none)", 1, Disabled}};
    return t;
}

class Frame : public MdiFrame {
public:
    Frame() : MdiFrame(frameTemplate()) { SetWindowMenu(FirstWindow, LastWindow, "(none)"); }
    std::vector<std::string> heard; // captions of the documents activated, "-" for none

protected:
    void OnChildActivated(Dialog* child) override {
        heard.push_back(child ? child->Caption() : "-");
    }
};

std::string windowMenu(const Dialog& d) {
    std::string out;
    for (const MenuSpec& m : d.Menu())
        if (m.id >= FirstWindow && m.id <= LastWindow)
            out += m.text + (m.style & Checked ? "*" : "") + (m.style & Disabled ? "-" : "") + ";";
    return out;
}

std::vector<ScriptAction> parse(const std::string& text) {
    std::vector<ScriptAction> actions;
    std::string error;
    EXPECT_TRUE(ParseScript(text, actions, error)) << error;
    return actions;
}

} // namespace

TEST(UiMdi, DocumentsActivateRenameAndCloseInTheFrame) {
    UiDriver drv;
    Frame f;
    Dialog a(documentTemplate("a.txt")), b(documentTemplate("b.txt"));
    EXPECT_FALSE(f.OpenChild(a)); // the frame is not open yet
    ASSERT_TRUE(f.Create());
    EXPECT_EQ(f.FindMenuItem(CmdEdit), nullptr); // the frame's own menu
    EXPECT_EQ(windowMenu(f), "");
    ASSERT_TRUE(f.OpenChild(a));
    ASSERT_TRUE(f.OpenChild(b));
    EXPECT_FALSE(f.OpenChild(b)); // open already
    EXPECT_TRUE(a.IsMdiChild() && a.IsChild() && a.Parent() == &f);
    EXPECT_EQ(drv.Active(), &f); // documents are no top-level windows
    EXPECT_EQ(f.ActiveChild(), &b);
    EXPECT_EQ(f.Caption(), "Editor - [b.txt]");
    EXPECT_NE(f.FindMenuItem(CmdEdit), nullptr); // the document's menu
    EXPECT_EQ(windowMenu(f), "&1 a.txt;&2 b.txt*;");
    EXPECT_EQ(f.heard, (std::vector<std::string>{"a.txt", "b.txt"}));

    // The Window menu activates; a document renamed is renamed there and, when active, in the
    // frame's caption.
    ASSERT_TRUE(f.UserMenu(FirstWindow));
    EXPECT_EQ(f.ActiveChild(), &a);
    EXPECT_EQ(f.Caption(), "Editor - [a.txt]");
    b.SetCaption("c.txt");
    EXPECT_EQ(windowMenu(f), "&1 a.txt*;&2 c.txt;");
    EXPECT_EQ(f.Caption(), "Editor - [a.txt]");
    a.SetCaption("d.txt");
    EXPECT_EQ(f.Caption(), "Editor - [d.txt]");
    EXPECT_FALSE(f.UserActivateChild(2));
    // The next and the one before, round the end.
    ASSERT_TRUE(f.UserActivateNext(true));
    EXPECT_EQ(f.ActiveChild(), &b);
    ASSERT_TRUE(f.UserActivateNext(true));
    EXPECT_EQ(f.ActiveChild(), &a);
    ASSERT_TRUE(f.UserActivateNext(false));
    EXPECT_EQ(f.ActiveChild(), &b);

    // Closing the active document activates the one active before it; closing the last gives
    // the frame its own menu and caption back.
    ASSERT_TRUE(f.UserActivateChild(1));
    ASSERT_TRUE(f.UserActivateChild(0));
    a.DestroyWindow();
    EXPECT_EQ(f.ActiveChild(), &b);
    EXPECT_FALSE(a.IsMdiChild());
    EXPECT_EQ(windowMenu(f), "&1 c.txt*;");
    EXPECT_FALSE(f.UserActivateNext(true)); // one document
    b.DestroyWindow();
    EXPECT_EQ(f.ActiveChild(), nullptr);
    EXPECT_EQ(f.Caption(), "Editor");
    EXPECT_EQ(f.FindMenuItem(CmdEdit), nullptr);
    EXPECT_EQ(f.heard.back(), "-");
    EXPECT_TRUE(f.IsOpen());

    // A document opened again is a document again; the frame closes what is open with it.
    ASSERT_TRUE(f.OpenChild(a));
    f.DestroyWindow();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(f.Children().empty());
}

// A script lists the documents, reaches the active one's controls, and activates another.
TEST(UiMdi, ScriptListsActivatesAndReachesTheActiveDocument) {
    UiDriver drv;
    Frame f;
    Dialog a(documentTemplate("a.txt")), b(documentTemplate("b.txt"));
    std::ostringstream out, err;
    ScriptRunner runner(parse("dump-docs\nwait-for 10 only-in-b\nactivate 0\nwait-doc 0 100\n"
                              "select 10 1\ndump\nactivate 5\nclose\n"),
                        out, err);
    drv.Loop().SetScript(&runner);
    ASSERT_TRUE(f.Create());
    ASSERT_TRUE(f.OpenChild(a));
    ASSERT_TRUE(f.OpenChild(b));
    for (const char* row : {"one", "two"}) a.At(IdList).AddItem(row);
    b.At(IdList).AddItem("only-in-b");
    drv.Advance(100);
    EXPECT_TRUE(runner.Done());
    EXPECT_TRUE(runner.Failed()); // there is no document 5
    EXPECT_NE(err.str().find("line 7 (activate): no document 5"), std::string::npos) << err.str();
    const std::string o = out.str();
    EXPECT_NE(o.find("docs of 1\ndoc 0 \"a.txt\"\ndoc 1 \"b.txt\" shown\nactive \"b.txt\"\nend\n"),
              std::string::npos)
        << o;
    EXPECT_EQ(f.ActiveChild(), &a);
    EXPECT_EQ(a.At(IdList).Selection(), 1);
    EXPECT_EQ(b.At(IdList).Selection(), -1);
    EXPECT_NE(o.find("document 0 \"a.txt\" active\nwindow 2 \"a.txt\"\n10 listview \"\" sel=1"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("document 1 \"b.txt\"\nwindow 2"), std::string::npos) << o;
}
