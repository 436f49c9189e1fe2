/*
 * Registers page factories for the listener and environment sheets; a page is built when its
 * factory is called, not when it is added. The order of the Add calls is the tab order.
 */
#include "SheetPages.h"

#include "EnvironmentPages.h"
#include "ListenerPages.h"
#include "ReverbMainProp.h"

namespace pages {

namespace {

// Works for a Page that can be constructed from (owner, engine). The lambda captures nothing, so
// it depends on nothing that could expire.
template <class Page> sheets::PageFactory factory() {
    return [](sheets::SheetOwner* owner, MixLaner* engine) -> std::unique_ptr<sheets::CSheetPage> {
        return std::make_unique<Page>(owner, engine);
    };
}

} // namespace

void AddListenerPages(sheets::SheetPageTable& table) {
    using sheets::SheetKind;
    table.Add(SheetKind::Listener, factory<ListenerAuralOffset>());
    table.Add(SheetKind::Listener, factory<ListenerRenderingModel>());
    table.Add(SheetKind::Listener, factory<ListenerDopplerProcessing>());
    table.Add(SheetKind::Listener, factory<ListenerFilterManager>());
}

void AddEnvironmentPages(sheets::SheetPageTable& table) {
    using sheets::SheetKind;
    table.Add(SheetKind::Environment, factory<CEnvFeatPropagationModel>());
    table.Add(SheetKind::Environment, factory<CEnvFeatConditions>());
    table.Add(SheetKind::Environment, factory<CEnvFeatMediumDef>());
    // The reverberation page never consults the main window.
    table.Add(SheetKind::Environment,
              [](sheets::SheetOwner*, MixLaner* engine) -> std::unique_ptr<sheets::CSheetPage> {
                  // The constructor takes the engine alone, so factory() can't be used here.
                  return std::make_unique<ReverbMainProp>(engine);
              });
}

} // namespace pages
