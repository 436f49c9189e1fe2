/*
 * Four dialog pages edit how a listener hears: head geometry, rendering model, Doppler processing
 * and filters. OnInitDialog sets up the controls, marks the page ready and calls
 * RefreshFromEngine; the handlers registered in the constructors write user changes back. The
 * listener index is asked of the owner at each use, so a refresh follows a change of listener,
 * while the Doppler page works on index 0 and on the flags of the sources. Refreshes move sliders
 * and spinners only when they differ from the engine by more than a tolerance. The filter page
 * also owns a separate head map window, which reports back by message.
 */
#include "ListenerPages.h"

#include "AttributeIds.h"
#include "CUnitConversion.h"
#include "CritSecLock.h"
#include "EQFSelectDialog.h"
#include "HeadMapNames.h"
#include "MixLaner.h"
#include "PageTemplates.h"
#include "SheetOwner.h"
#include "SourceSelectDialog.h"

#include <QsaVaneUni.h>

#include <cmath>
#include <cstring>
#include <strings.h>

namespace pages {

using vkui::Clicked;
using vkui::Scroll;

namespace {

// Ten times finer than the slider tolerance: a spinner at 0.020 is updated for an engine value of
// 0.021, while a slider would stay where it is.
constexpr float kSpinTolerance = 0.0005f;
constexpr float kSliderTolerance = 0.005f;

// Head-shape spinners by element of HeadSize.
constexpr int kHeadShape[4] = {1205, 1207, 1206, 1208};
// The position in this array is the component of the AuralOffset vector the spinner edits, so
// reordering the ids would swap axes.
constexpr int kOffset[3] = {1186, 1187, 1188};

} // namespace

// ---- Head metrics

ListenerAuralOffset::ListenerAuralOffset(sheets::SheetOwner* owner, MixLaner* engine)
    : FeaturePage(HeadMetricsTemplate(), owner, engine) {
    On(1309, Scroll, [this] { onDistance(); });
    On(1322, Clicked, [this] { onBigHead(); });
}

// Without a conversion the factor is 1, so the page then works in metres.
float ListenerAuralOffset::unitsPerMetre() const {
    const CUnitConversion* units = Units();
    return units ? units->UnitsPerMetre() : 1.0f;
}

bool ListenerAuralOffset::OnInitDialog() {
    // The length limits below are given in metres and scaled by this factor. With 100 units per
    // metre the offsets run from -100 to 100 and the ear distance from 0 to 30, starting at 15.
    const float u = unitsPerMetre();
    double linearStep = 1.0;
    int linearPrecision = 2;
    // Offsets are lengths and take their step and precision from the main window's settings. The
    // head-shape ratios below have no unit and use fixed ones.
    LinearSettings(linearStep, linearPrecision);
    for (int id : kOffset)
        AddSpinner(id).Setup(2, linearPrecision, 0, 0, -u, u, linearStep, false, "", 12, false);
    for (int id : {1205, 1206})
        AddSpinner(id).Setup(4, 2, 1.1, 0, 0.01, 100, 0.1, false, "", 12, false);
    for (int id : {1207, 1208})
        AddSpinner(id).Setup(2, 2, 0.6, 0, 0, 1, 0.01, false, "", 12, false);
    distance_.Bind(this, 1309, 1312, 1310, 1311);
    distance_.SetLinearRange(0, 0.3f * u, 300, 10, 0.15f * u, 2);
    distance_.UpdateRangeLabels(this, 0);
    // The spinners and the slider must exist by now, because the refresh looks them up, and
    // Spinner throws for an id that was not added.
    ready_ = true;
    RefreshFromEngine();
    RegisterTips({
        {1186, "Set a position offset along the X (ocular) axis"},
        {1187, "Set a position offset along the Y (pinnae) axis"},
        {1188, "Set a position offset along the Z (crown) axis"},
        {1205, "The ratio of head height (distance from top of neck to top of head) to "
               "interaural distance. A typical interaural distance is 15 cm, a typical head "
               "height is 30 cm, so a typical Height Scale is 2.0."},
        {1207, "The ratio of [Distance from Ear Center to Bottom of Head] to [Distance from Ear "
               "Center to Top of Head].  1.0 represents a centered ear, >1 represents an ear "
               "above center, <1 represents an ear below center.  A typical value is 0.8."},
        {1206, "The ratio of head depth (distance from the face to the back of the head) to "
               "interaural distance. A typical interaural distance is 15 cm, a typical head "
               "depth is 22.5 cm, so a typical Depth Scale is 1.5."},
        {1208, "The ratio of [Distance from Ear Center to Front of Head] to [Distance from Ear "
               "Center to Back of Head].  1.0 represents a centered ear, >1 represents an ear "
               "closer to the back of the head, <1 represents an ear closer to the front of the "
               "head.  A typical value is 2.0."},
        {1309, "Adjust modeled distance between listener's ears"},
        {1322, "Allow/disallow disproportionately large head models"},
    });
    ActivateToolTips();
    return true;
}

void ListenerAuralOffset::RefreshFromEngine() {
    if (!ready_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    const int l = Listener();
    float v[3];
    // A failed read leaves the three offset spinners as they are.
    if (ml_->GetVector(l, vkattr::AuralOffset, &v[0], &v[1], &v[2]))
        for (int i = 0; i < 3; ++i)
            if (Far(Spinner(kOffset[i]).Value(), v[i], kSpinTolerance))
                Spinner(kOffset[i]).SetValue(v[i]);
    float size[4];
    // Tells the engine how much room there is. The loop also stops at the count found after the
    // call, so a shorter answer does not put unset elements on display.
    int count = 4;
    if (ml_->GetArray(l, vkattr::HeadSize, size, &count))
        for (int i = 0; i < 4 && i < count; ++i)
            if (Far(Spinner(kHeadShape[i]).Value(), size[i], kSpinTolerance))
                Spinner(kHeadShape[i]).SetValue(size[i]);
    float distance = 0;
    // Unlike the offsets and the head shape, an unreadable distance is shown as 0.
    if (!ml_->GetFloat(l, vkattr::InterAuralDistance, &distance)) distance = 0;
    if (Far(distance, distance_.GetValue(), kSliderTolerance)) distance_.SetValue(distance);
}

// The engine takes the offset and the head shape only as whole sets, so one changed spinner means
// reading the set, replacing one element and writing it back.
void ListenerAuralOffset::OnSpinner(int id) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    const int l = Listener();
    const double value = Spinner(id).Value();
    for (int i = 0; i < 3; ++i) {
        if (id != kOffset[i]) continue;
        // With (0.01, 0, 0) in the engine and spinner 1187 moved to 0.02, i is 1 and (0.01, 0.02,
        // 0) is written. The zeros stand in when the read fails.
        float v[3] = {0, 0, 0};
        ml_->GetVector(l, vkattr::AuralOffset, &v[0], &v[1], &v[2]);
        // A value the engine already holds within the tolerance is not written again.
        if (!Far(value, v[i], kSpinTolerance)) return;
        v[i] = float(value);
        ml_->SetVector(l, vkattr::AuralOffset, v[0], v[1], v[2]);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (id != kHeadShape[i]) continue;
        float size[4] = {0, 0, 0, 0};
        int count = 4;
        // After a failed read the array is cleared, so that no partly filled elements are written
        // back with the changed one.
        if (!ml_->GetArray(l, vkattr::HeadSize, size, &count))
            for (float& s : size) s = 0;
        if (!Far(value, size[i], kSpinTolerance)) return;
        size[i] = float(value);
        ml_->SetArray(l, vkattr::HeadSize, size, 4);
        return;
    }
}

void ListenerAuralOffset::onDistance() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    const float value = distance_.GetValue();
    ml_->SetFloat(Listener(), vkattr::InterAuralDistance, value);
    distance_.SetValue(value);
}

// Switches the range of the slider without writing to the engine.
void ListenerAuralOffset::onBigHead() {
    const float u = unitsPerMetre();
    if (IsChecked(1322))
        distance_.SetLinearRange(0, 2 * u, 2000, 100, 0.15f * u, 2);
    else
        distance_.SetLinearRange(0, 0.3f * u, 300, 10, 0.15f * u, 2);
    distance_.UpdateRangeLabels(this, 0);
    // Setting a range also hands the slider a start value of 0.15 * u, so the listener's real
    // distance has to be fetched again.
    RefreshFromEngine();
}

// ---- Listener model

namespace {

// Holds the control ids of a slider and its value, low and high texts, and the engine attribute
// behind it. OnInitDialog passes the same ids to Bind as literals, so a changed id has to be
// changed in both places.
struct ModelSlider {
    int id, value, lo, hi, attr;
};
// The zeros in the row for 1152 mean that this slider is bound without low and high texts.
constexpr ModelSlider kModelSliders[4] = {
    {1203, 1317, 1315, 1316, vkattr::NearFieldDistScale},
    {1152, 1237, 0, 0, vkattr::HeadShadowScale},
    {1205, 1320, 1318, 1319, vkattr::ITDScale},
    {1206, 1323, 1321, 1322, vkattr::InterauralLevel},
};
constexpr int kModelRadios[3] = {1190, 1189, 1191}; // by RenderingModel value

} // namespace

ListenerRenderingModel::ListenerRenderingModel(sheets::SheetOwner* owner, MixLaner* engine)
    : FeaturePage(ListenerModelTemplate(), owner, engine) {
    // These numbers are RenderingModel values and must agree with kModelRadios: 1189 sends 1, and
    // kModelRadios[1] is 1189.
    On(1189, Clicked, [this] { onModel(1); });
    On(1190, Clicked, [this] { onModel(0); });
    On(1191, Clicked, [this] { onModel(2); });
    for (const ModelSlider& s : kModelSliders)
        On(s.id, Scroll, [this, id = s.id] { onSlider(id); });
}

// An unlisted id yields the level slider, so callers should pass only ids from kModelSliders.
SliderBuddyCtrl& ListenerRenderingModel::Slider(int id) {
    switch (id) {
    case 1203:
        return nearField_;
    case 1152:
        return shadow_;
    case 1205:
        return itd_;
    default:
        return level_;
    }
}

bool ListenerRenderingModel::OnInitDialog() {
    // The mixed model is the starting choice. A refresh touches the radios only when the engine's
    // model differs from the checked one.
    CheckRadio(1189, 1191, 1191);
    nearField_.Bind(this, 1203, 1317, 1315, 1316);
    // On a logarithmic scale the neutral factor 1 lies midway between 0.1 and 10, so a tenfold cut
    // and a tenfold boost get equal travel.
    nearField_.SetLogRange(0.1f, 10, 1000, 500, 1, 2);
    shadow_.Bind(this, 1152, 1237);
    shadow_.SetExtraControls(this, {1383, 1384});
    shadow_.SetLinearRange(0, 1, 1000, 100, 5, 2);
    itd_.Bind(this, 1205, 1320, 1318, 1319);
    itd_.SetLogRange(0.1f, 10, 1000, 500, 1, 2);
    level_.Bind(this, 1206, 1323, 1321, 1322);
    level_.SetLogRange(0.1f, 10, 1000, 500, 1, 2);
    // The sliders act on the near-field model only; they start as the checked model wants, so
    // that an engine already on the mixed model does not leave them usable.
    EnableSliders(false);
    ready_ = true;
    RefreshFromEngine();
    RegisterTips({
        {1189, "Use the near field head model"},
        {1190, "Use the far field head model"},
        {1191, "Use a combination of the near and far field head models"},
        {1152, "Increase or reduce the effect of the shadow of the listener's head"},
        {1203, "Scale up or down the effect of the near-field model"},
        {1205, "Scale up or down the interaural time differences (ITDs) for all sources"},
        {1206, "Scale up or down the interaural level differences (ILDs) for all sources"},
    });
    ActivateToolTips();
    RefreshFromEngine();
    return true;
}

void ListenerRenderingModel::EnableSliders(bool on) {
    for (SliderBuddyCtrl* s : {&nearField_, &shadow_, &itd_, &level_}) s->Enable(on);
}

void ListenerRenderingModel::RefreshFromEngine() {
    if (!ready_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    const int l = Listener();
    int model = -1;
    // The range test protects the array lookup that follows it; -1 or an unknown model leaves
    // radios and sliders alone.
    if (ml_->GetInt(l, vkattr::RenderingModel, &model) && model >= 0 && model <= 2 &&
        !IsChecked(kModelRadios[model])) {
        CheckRadio(1189, 1191, kModelRadios[model]);
        // Runs only when the radio changes, so whoever checks a radio by another route has to set
        // the slider state as well.
        EnableSliders(model == 1);
    }
    for (const ModelSlider& s : kModelSliders) {
        SliderBuddyCtrl& slider = Slider(s.id);
        // A slider without a trackbar has nothing to show and is skipped.
        if (!slider.Trackbar()) continue;
        float value = 0;
        const bool read = ml_->GetFloat(l, s.attr, &value);
        // The near-field scale shows 0 when unread; the others stay as they are.
        if (!read && s.id != 1203) continue;
        // Clears whatever the failed call may have left in the variable, so the near-field scale
        // really shows 0.
        if (!read) value = 0;
        if (Far(value, slider.GetValue(), kSliderTolerance)) slider.SetValue(value);
    }
}

void ListenerRenderingModel::onModel(int model) {
    if (!ml_) return;
    ml_->SetInt(Listener(), vkattr::RenderingModel, model);
    // The clicked radio may already be checked when the next refresh comes, and that refresh would
    // then skip the sliders. They are therefore switched here.
    EnableSliders(model == 1);
}

void ListenerRenderingModel::onSlider(int id) {
    if (!ml_) return;
    SliderBuddyCtrl& slider = Slider(id);
    // Finds the attribute that belongs to the slider; an id missing from the table writes nothing.
    for (const ModelSlider& s : kModelSliders)
        if (s.id == id) ml_->SetFloat(Listener(), s.attr, slider.GetValue());
    slider.SetValue(slider.GetValue());
}

// ---- Doppler processing

ListenerDopplerProcessing::ListenerDopplerProcessing(sheets::SheetOwner* owner, MixLaner* engine)
    : FeaturePage(ListenerDopplerTemplate(), owner, engine) {
    On(1160, Clicked, [this] { onCheck(); });
    On(1157, Scroll, [this] { onSlider(); });
}

bool ListenerDopplerProcessing::OnInitDialog() {
    factor_.Bind(this, 1157, 1234, 1283, 1284);
    factor_.SetLinearRange(0, 10, 100, 10, 1.0f, 1);
    factor_.UpdateRangeLabels(this, 1);
    // Stays disabled until a refresh finds at least one source with Doppler on, and so for good
    // without an engine.
    factor_.Enable(false);
    ready_ = true;
    RefreshFromEngine();
    RegisterTips({
        {1160, "Toggle Doppler processing on and off for the entire simulation"},
        {1157, "Emphasize or reduce the amount of Doppler processing for the entire simulation"},
    });
    ActivateToolTips();
    return true;
}

void ListenerDopplerProcessing::RefreshFromEngine() {
    // The check box is needed below for comparing and setting its state, so the refresh stops when
    // the control is missing.
    if (!ready_ || !ml_ || !Item(1160)) return;
    CritSecLock lock(ml_->GetLock());
    float factor = 0;
    // A failed read keeps the factor on display.
    if (ml_->GetFloat(0, vkattr::DopplerFactor, &factor) &&
        Far(factor, factor_.GetValue(), kSliderTolerance))
        factor_.SetValue(factor);
    int sources = 0;
    // An unreadable source count is taken as no sources, which leaves the box unchecked and the
    // slider disabled.
    if (!ml_->GetInt(0, vkattr::NumSources, &sources)) sources = 0;
    int on = 0;
    for (int s = 0; s < sources; ++s) {
        int enabled = 0;
        if (ml_->GetInt(s, vkattr::SrcDopplerEnable, &enabled) && enabled) ++on;
    }
    // The box has three states: 0 for none, 1 for all and 2 for some. With 2 of 3 sources on it
    // shows 2. Zero is tested first, so that an engine without sources gives 0, although on equals
    // sources there too.
    const int state = on == 0 ? 0 : on == sources ? 1 : 2;
    if (IsChecked(1160) != state) CheckButton(1160, state);
    factor_.Enable(on > 0);
}

// Inverts the engine's own flag and ignores the state of the box, which may be the mixed one and
// has no clear opposite. The refresh then sets the box from the sources' flags.
void ListenerDopplerProcessing::onCheck() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    int enabled = 0;
    ml_->GetInt(0, vkattr::DopplerEnable, &enabled);
    ml_->SetInt(0, vkattr::DopplerEnable, enabled ? 0 : 1);
    RefreshFromEngine();
}

void ListenerDopplerProcessing::onSlider() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    const float value = factor_.GetValue();
    factor_.SetValue(value);
    ml_->SetFloat(0, vkattr::DopplerFactor, value);
    // Brings the slider back in line if the engine holds a factor other than the one just written.
    RefreshFromEngine();
}

// ---- Filter management

ListenerFilterManager::ListenerFilterManager(sheets::SheetOwner* owner, MixLaner* engine)
    : FeaturePage(FilterManagementTemplate(), owner, engine) {
    On(1148, Scroll, [this] { onLength(); });
    // No other control depends on this flag, so no refresh follows, unlike the manual length
    // switch below.
    On(1356, Clicked, [this] {
        if (!ml_) return;
        CritSecLock lock(ml_->GetLock());
        ml_->SetInt(Listener(), vkattr::EQFEnable, IsChecked(1356) ? 1 : 0);
    });
    On(1385, Clicked, [this] {
        if (!ml_) return;
        CritSecLock lock(ml_->GetLock());
        ml_->SetInt(Listener(), vkattr::ManualHRTFLengthEnable, IsChecked(1385) ? 1 : 0);
        // The refresh enables or disables the length slider according to the new flag.
        RefreshFromEngine();
    });
    On(1355, Clicked, [this] { onSelectFilter(); });
    On(1292, Clicked, [this] { onSelectHeadMap(); });
    // The head map window reports its outcome with this message; lparam carries the result code
    // that OnHeadMapChosen tests.
    OnMessage(SourceSelectDialog::kSelectedMessage, [this](intptr_t, intptr_t lparam) {
        OnHeadMapChosen(lparam);
        return intptr_t(1);
    });
    // The path is both input and output: it preselects the current file and changes only when the
    // dialog is confirmed. The engine pointer is used unchecked here, so a caller has to test it
    // first, as onSelectFilter does.
    selectFilter = [this](std::string& path) {
        EQFSelectDialog dialog(ml_->GetServer(), this);
        dialog.resultPath = path;
        if (dialog.DoModal() != vkui::IdOk) return false;
        path = dialog.resultPath;
        return true;
    };
}

// The head map window was given pointers to this page and its lists_, so it is closed and deleted
// while both still exist.
ListenerFilterManager::~ListenerFilterManager() {
    if (selector_ && selector_->IsOpen()) selector_->DestroyWindow();
    selector_.reset();
}

bool ListenerFilterManager::OnInitDialog() {
    length_.Bind(this, 1148, 1143, 1333, 1334);
    length_.SetLinearRange(0, 256, 256, 8, 128, 0);
    length_.UpdateRangeLabels(this);
    RegisterTips({
        {1292, "Select a different Acoustic Head Map"},
        {1148, "Adjust the length of the filters used for the audio processing"},
        {1355, "Select an EQF file to equalize simulation to specified display device"},
        {1356, "Turn display equalization processing off/on for all sources"},
        {1385, "Use/don't use slider bar below to set number of filter taps"},
    });
    ActivateToolTips();
    // Placeholder texts that remain until the engine supplies a description; a failed read does
    // not remove them.
    SetItemText(1357, "AHM selection unknown");
    SetItemText(1358, "EQF selection unknown");
    ready_ = true;
    RefreshFromEngine();
    return true;
}

void ListenerFilterManager::RefreshFromEngine() {
    if (!ready_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    const int l = Listener();
    int length = 0;
    // Filter lengths are whole numbers, so the tiny tolerance lets a difference of a single tap
    // through, such as 128 against 129.
    if (ml_->GetInt(l, vkattr::HRTFFilterLength, &length) && Far(length, length_.GetValue(), 1e-8))
        length_.SetValue(float(length));
    int manual = 0;
    // When the flag cannot be read, both the box and the usability of the slider stay unchanged.
    if (ml_->GetInt(l, vkattr::ManualHRTFLengthEnable, &manual)) {
        CheckButton(1385, manual ? 1 : 0);
        length_.Enable(manual != 0);
    }
    // One buffer serves both descriptions, and its content is used only after a successful read.
    char text[256];
    if (ml_->GetString(l, vkattr::AHMDescription, text, sizeof text)) SetItemText(1357, text);
    if (ml_->GetString(l, vkattr::EQFDescription, text, sizeof text)) SetItemText(1358, text);
    int eqf = 0;
    if (ml_->GetInt(l, vkattr::EQFEnable, &eqf)) CheckButton(1356, eqf ? 1 : 0);
}

void ListenerFilterManager::onLength() {
    const float value = length_.GetValue();
    length_.SetValue(value);
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    // The cast drops fractions: a slider value of 127.6 is sent as 127.
    ml_->SetInt(Listener(), vkattr::HRTFFilterLength, int(value));
}

void ListenerFilterManager::onSelectFilter() {
    if (!ml_) return;
    std::string path;
    {
        // The lock covers only this read and is released before the modal dialog opens. Otherwise
        // it would be held for as long as the user browses. If no file name can be read, the path
        // starts empty.
        CritSecLock lock(ml_->GetLock());
        char text[256] = "";
        if (ml_->GetString(Listener(), vkattr::EQFFile, text, sizeof text)) path = text;
    }
    // A cancelled selection ends here and leaves the engine's filter file as it was.
    if (!selectFilter || !selectFilter(path)) return;
    CritSecLock lock(ml_->GetLock());
    ml_->SetString(Listener(), vkattr::EQFFile, path.c_str(), int(path.size()));
}

// The head map window is modeless and created once. Later clicks enable and show the same one
// again, with the lists it was made with.
void ListenerFilterManager::onSelectHeadMap() {
    if (selector_) {
        selector_->EnableWindow(true);
        selector_->ShowAgain();
        return;
    }
    if (!ml_) return;
    // The selector browses the server's lists as they stand when it is first made.
    if (QsaVaneUni* server = ml_->GetServer()) {
        WAVList* waves = server->GetWAVList();
        CHLList* channels = server->GetCHLList();
        AHMList* heads = server->GetAHMList();
        lists_.Read(waves, channels, heads);
        // The lists were obtained from the server and go back to it once lists_ has read them. Any
        // of them may be null, and a null list is not released.
        if (waves) server->ReleaseWAVList(waves);
        if (channels) server->ReleaseCHLList(channels);
        if (heads) server->ReleaseAHMList(heads);
    }
    selector_ =
        std::make_unique<CAHMSelectDlg>(&lists_, owner_ ? owner_->Window() : nullptr, this, ml_);
    // A window that could not be created is dropped, so that the next click tries again instead of
    // showing a dead one.
    if (!selector_->Create()) {
        selector_.reset();
        return;
    }
    selector_->ShowWindow(true);
}

// Applies the head map picked in the selector to the current listener and puts the old one back if
// the engine refuses it.
void ListenerFilterManager::OnHeadMapChosen(intptr_t result) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    vkui::Dialog* sheet = Parent();
    // Both ways out after this point need the parent sheet enabled and visible again; a page
    // without a parent skips that.
    auto bringBack = [sheet] {
        if (!sheet) return;
        sheet->EnableWindow(true);
        sheet->ShowWindow(true);
    };
    // A result other than 1 means that nothing was chosen, so the engine stays untouched.
    if (result != 1 || !selector_) {
        bringBack();
        return;
    }
    std::string name = selector_->ResultName().substr(0, 258);
    // Looks for a preset among at most ten names, ending early at the first RESERVED entry. If
    // entry 2 matches, index is 2 and the name loses its PRESET prefix. Without a match the name
    // stays as chosen and index is where the search stopped, for example 6 if entry 6 is the first
    // RESERVED one.
    int index = 0;
    for (; index < 10 && std::strcmp(kHeadMapNames[index], "RESERVED") != 0; ++index) {
        const std::string preset = std::string("PRESET\\") + kHeadMapNames[index];
        // Case is ignored, so a differently capitalised preset name still counts; the table's own
        // spelling is what goes to the engine.
        if (strcasecmp(preset.c_str(), name.c_str()) == 0) {
            name = kHeadMapNames[index];
            break;
        }
    }
    const int l = Listener();
    char oldFile[260] = "";
    int oldId = 0;
    // Both old values must be read before anything is written, because going back needs the file
    // and the id as a pair.
    const bool haveOld = ml_->GetString(l, vkattr::ListenerAHMFile, oldFile, sizeof oldFile) &&
                         ml_->GetInt(0, vkattr::InitAHMID, &oldId);
    ml_->SetInt(0, vkattr::InitAHMID, index);
    // A refused file restores the previous file and id, provided both could be read beforehand.
    if (!ml_->SetString(l, vkattr::ListenerAHMFile, name.c_str(), int(name.size())) && haveOld) {
        ml_->SetString(l, vkattr::ListenerAHMFile, oldFile, int(std::strlen(oldFile)));
        ml_->SetInt(0, vkattr::InitAHMID, oldId);
    }
    bringBack();
}

} // namespace pages
