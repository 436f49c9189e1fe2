// A page of a feature sheet: made with the owner and the engine interface, re-read from the
// engine by the owner's refresh cycle while its window exists.
#pragma once

#include "PropertySheet.h"

#include <functional>
#include <memory>
#include <vector>

class MixLaner;

namespace sheets {

class SheetOwner;

class CSheetPage : public vkui::PropertyPage {
public:
    CSheetPage(vkui::DialogTemplate tmpl, SheetOwner* owner, MixLaner* engine)
        : vkui::PropertyPage(std::move(tmpl)), owner_(owner), ml_(engine) {}
    // Shows what the engine holds now; called on the user-interface thread, without the
    // engine lock (the page takes it).
    virtual void RefreshFromEngine() {}
    // A page of the wall sheet that the refresh cycle re-reads also while another page shows.
    virtual bool RefreshedWhenHidden() const { return false; }

    SheetOwner* Owner() const { return owner_; }
    MixLaner* Engine() const { return ml_; }

private:
    SheetOwner* owner_;
    MixLaner* ml_;
};

// The four sheets of the editor.
enum class SheetKind { Source, Listener, Environment, Walls };
constexpr int kSheetKinds = 4;

// Makes one page of a sheet.
using PageFactory = std::function<std::unique_ptr<CSheetPage>(SheetOwner*, MixLaner*)>;

// The pages each sheet is made with, in tab order. The owner holds one; each page library adds
// its pages to it.
class SheetPageTable {
public:
    void Add(SheetKind kind, PageFactory factory) {
        pages_[int(kind)].push_back(std::move(factory));
    }
    const std::vector<PageFactory>& Pages(SheetKind kind) const { return pages_[int(kind)]; }

private:
    std::vector<PageFactory> pages_[kSheetKinds];
};

} // namespace sheets
