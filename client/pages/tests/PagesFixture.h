// A page or pages in a sheet over the main window, on the real engine and rendering stand-in of
// the editor's fixture.
#pragma once

#include "EditorFixture.h"
#include "FeaturePage.h"
#include "PropertySheet.h"

#include <memory>
#include <vector>

namespace pagestest {

class PagesTest : public editortest::EditorTest {
protected:
    void TearDown() override {
        Close();
        EditorTest::TearDown();
    }
    // Starts the engine with a number of sources and units (the units list's index).
    void StartWith(int sources, int units) {
        ASSERT_TRUE(dialog->UserSelect(editor::IdcUnits, units));
        Start(sources);
    }
    // Opens a sheet of the pages with each page's window made, in place of the sheet before.
    template <class... P> void Open(std::unique_ptr<P>... made) {
        Close();
        (pages.push_back(std::move(made)), ...);
        std::vector<vkui::PropertyPage*> list;
        for (auto& p : pages) list.push_back(p.get());
        sheet = std::make_unique<vkui::PropertySheet>("Sheet", list, dialog.get());
        ASSERT_TRUE(sheet->Create());
        for (int i = int(pages.size()) - 1; i >= 0; --i) ASSERT_TRUE(sheet->SetActivePage(i));
    }
    void Close() {
        if (sheet && sheet->IsOpen()) sheet->DestroyWindow();
        sheet.reset();
        pages.clear();
    }
    template <class P> P& Page(int i) { return static_cast<P&>(*pages.at(i)); }
    // Types a value into a spinner of a page, ending with Enter.
    void TypeIntoPage(pages::FeaturePage& page, int id, const std::string& text) {
        editor::CSpinnerCtrl& s = page.Spinner(id);
        s.OnLButtonDown(1, 1);
        for (char c : text) s.OnChar(c);
        s.OnKeyUp(editor::VkReturn);
        s.OnLButtonUp();
        ui.Pump();
    }
    void Vector(int object, int attr, float v[3]) {
        CritSecLock lock(engine->GetLock());
        v[0] = v[1] = v[2] = -999;
        engine->GetVector(object, attr, &v[0], &v[1], &v[2]);
    }
    std::vector<float> Array(int object, int attr) {
        CritSecLock lock(engine->GetLock());
        std::vector<float> v(1024);
        int n = 1024;
        if (!engine->GetArray(object, attr, v.data(), &n)) return {};
        v.resize(n);
        return v;
    }
    void SetArray(int object, int attr, std::vector<float> v) {
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->SetArray(object, attr, v.data(), int(v.size())));
    }
    void SetInt(int object, int attr, int v) {
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->SetInt(object, attr, v)) << attr;
    }
    void SetFloat(int object, int attr, float v) {
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->SetFloat(object, attr, v)) << attr;
    }
    std::string String(int object, int attr) {
        CritSecLock lock(engine->GetLock());
        char text[512] = "";
        engine->GetString(object, attr, text, sizeof text);
        return text;
    }

    std::vector<std::unique_ptr<pages::FeaturePage>> pages;
    std::unique_ptr<vkui::PropertySheet> sheet;
};

} // namespace pagestest
