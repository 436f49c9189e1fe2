// The listener pages on the real engine: each control reaches its attribute, the engine's values
// come back into the page, and what the page must not write stays unwritten.
#include "ListenerPages.h"
#include "AttributeIds.h"
#include "EnvironmentPages.h"
#include "PagesFixture.h"
#include "SourceSelectDialog.h"

using namespace pagestest;
using namespace pages;

namespace {

class ListenerPages : public PagesTest {
protected:
    void OpenAll() {
        Open(std::make_unique<ListenerAuralOffset>(dialog.get(), engine.get()),
             std::make_unique<ListenerRenderingModel>(dialog.get(), engine.get()),
             std::make_unique<ListenerDopplerProcessing>(dialog.get(), engine.get()),
             std::make_unique<ListenerFilterManager>(dialog.get(), engine.get()));
    }
    ListenerAuralOffset& Head() { return Page<ListenerAuralOffset>(0); }
    ListenerRenderingModel& Model() { return Page<ListenerRenderingModel>(1); }
    ListenerDopplerProcessing& Doppler() { return Page<ListenerDopplerProcessing>(2); }
    ListenerFilterManager& Filter() { return Page<ListenerFilterManager>(3); }
};

} // namespace

// Millimetres: one metre either way on the offsets, 0..300 on the ear distance, 0..2000 with a
// big head; the offset spinners write only the coordinate that changed.
TEST_F(ListenerPages, HeadMetricsInMillimetres) {
    StartWith(1, 2);
    OpenAll();
    EXPECT_DOUBLE_EQ(Head().Spinner(1186).Minimum(), -1000);
    EXPECT_DOUBLE_EQ(Head().Spinner(1188).Maximum(), 1000);
    EXPECT_EQ(Head().ItemText(1310), "0");
    EXPECT_EQ(Head().ItemText(1311), "300");
    ASSERT_TRUE(Head().UserClick(1322));
    EXPECT_EQ(Head().ItemText(1311), "2000");

    {
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->SetVector(0, vkattr::AuralOffset, 5, 0, -7));
    }
    Head().RefreshFromEngine();
    EXPECT_NEAR(Head().Spinner(1186).Value(), 5, 1e-6);
    EXPECT_NEAR(Head().Spinner(1188).Value(), -7, 1e-6);
    TypeIntoPage(Head(), 1187, "0.01");
    float v[3];
    Vector(0, vkattr::AuralOffset, v);
    EXPECT_FLOAT_EQ(v[0], 5);
    EXPECT_FLOAT_EQ(v[1], 0.01f);
    EXPECT_FLOAT_EQ(v[2], -7);

    // Element order of the head shape: height scale, height bias, depth scale, depth bias.
    TypeIntoPage(Head(), 1207, "0.25");
    TypeIntoPage(Head(), 1206, "3");
    const std::vector<float> size = Array(0, vkattr::HeadSize);
    ASSERT_EQ(size.size(), 4u);
    EXPECT_FLOAT_EQ(size[1], 0.25f);
    EXPECT_FLOAT_EQ(size[2], 3);

    ASSERT_TRUE(Head().UserSelect(1309, 180)); // 180 of 2000 steps over 2000 mm
    EXPECT_FLOAT_EQ(EngineFloat(0, vkattr::InterAuralDistance), 180);
}

TEST_F(ListenerPages, RenderingModelRadiosAndSliders) {
    Start(1);
    SetInt(0, vkattr::RenderingModel, 2);
    OpenAll();
    EXPECT_EQ(Model().IsChecked(1191), 1);
    for (int id : {1203, 1152, 1205, 1206}) EXPECT_FALSE(Model().At(id).Enabled()) << id;
    ASSERT_TRUE(Model().UserClick(1189));
    EXPECT_EQ(EngineInt(0, vkattr::RenderingModel), 1);
    for (int id : {1203, 1152, 1205, 1206, 1383}) EXPECT_TRUE(Model().At(id).Enabled()) << id;

    // Slider -> attribute: the log sliders run 0.1..10 over 1000 steps, the shadow 0..1.
    const struct {
        int slider, pos, attr;
        float value;
    } rows[] = {
        {1203, 500, vkattr::NearFieldDistScale, 1.0f},
        {1205, 750, vkattr::ITDScale, 3.1623f},
        {1206, 250, vkattr::InterauralLevel, 0.31623f},
        {1152, 400, vkattr::HeadShadowScale, 0.4f},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(Model().UserSelect(r.slider, r.pos)) << r.slider;
        EXPECT_NEAR(EngineFloat(0, r.attr), r.value, r.value * 1e-3) << r.slider;
    }
    SetFloat(0, vkattr::HeadShadowScale, 0.75f);
    Model().RefreshFromEngine();
    EXPECT_NEAR(Model().Slider(1152).GetValue(), 0.75f, 1e-3);
}

TEST_F(ListenerPages, DopplerBoxFollowsEverySource) {
    Start(3);
    OpenAll();
    SetInt(0, vkattr::SrcDopplerEnable, 1);
    SetInt(1, vkattr::SrcDopplerEnable, 0);
    SetInt(2, vkattr::SrcDopplerEnable, 1);
    Doppler().RefreshFromEngine();
    EXPECT_EQ(Doppler().IsChecked(1160), 2);
    EXPECT_TRUE(Doppler().At(1157).Enabled());
    // Not all on: the click writes DopplerEnable 1, which turns every source on.
    ASSERT_TRUE(Doppler().UserClick(1160));
    EXPECT_EQ(Doppler().IsChecked(1160), 1);
    ASSERT_TRUE(Doppler().UserClick(1160));
    EXPECT_EQ(Doppler().IsChecked(1160), 0);
    EXPECT_FALSE(Doppler().At(1157).Enabled());
    for (int s = 0; s < 3; ++s) EXPECT_EQ(EngineInt(s, vkattr::SrcDopplerEnable), 0);

    SetInt(0, vkattr::SrcDopplerEnable, 1);
    Doppler().RefreshFromEngine();
    ASSERT_TRUE(Doppler().UserSelect(1157, 25));
    EXPECT_FLOAT_EQ(EngineFloat(0, vkattr::DopplerFactor), 2.5f);
}

TEST_F(ListenerPages, FilterLengthManualAndEqualiser) {
    Start(1);
    OpenAll();
    EXPECT_EQ(Filter().ItemText(1333), "0");
    EXPECT_EQ(Filter().ItemText(1334), "256");
    ASSERT_TRUE(Filter().UserClick(1385));
    EXPECT_EQ(EngineInt(0, vkattr::ManualHRTFLengthEnable), 1);
    EXPECT_TRUE(Filter().At(1148).Enabled());
    ASSERT_TRUE(Filter().UserSelect(1148, 200));
    EXPECT_EQ(EngineInt(0, vkattr::HRTFFilterLength), 200);
    ASSERT_TRUE(Filter().UserClick(1385));
    EXPECT_EQ(EngineInt(0, vkattr::ManualHRTFLengthEnable), 0);
    EXPECT_FALSE(Filter().At(1148).Enabled());
    ASSERT_TRUE(Filter().UserClick(1356));
    EXPECT_EQ(EngineInt(0, vkattr::EQFEnable), 1);

    // The filter picker's answer goes to the engine; a cancelled one changes nothing.
    std::string offered;
    Filter().selectFilter = [&](std::string& path) {
        offered = path;
        return false;
    };
    const std::string before = String(0, vkattr::EQFFile);
    ASSERT_TRUE(Filter().UserClick(1355));
    EXPECT_EQ(offered, before);
    EXPECT_EQ(String(0, vkattr::EQFFile), before);
}

// A built-in head map goes in by its name and index; a path the server refuses leaves the old
// head map and index in place.
TEST_F(ListenerPages, HeadMapChoice) {
    Start(1);
    OpenAll();
    ASSERT_TRUE(Filter().UserClick(1292));
    CAHMSelectDlg* selector = Filter().HeadMapSelector();
    ASSERT_NE(selector, nullptr);
    selector->SetResultName("preset\\UNO:Unity");
    Filter().SendMessage(SourceSelectDialog::kSelectedMessage, 17, 1);
    EXPECT_EQ(EngineInt(0, vkattr::InitAHMID), 1);
    EXPECT_EQ(String(0, vkattr::ListenerAHMFile), "UNO:Unity");

    // A head-map file the server cannot load.
    SetInt(0, vkattr::ListenerAHMID, 6);
    selector->SetResultName("Heads\\missing.ahm");
    Filter().SendMessage(SourceSelectDialog::kSelectedMessage, 17, 1);
    EXPECT_EQ(EngineInt(0, vkattr::InitAHMID), 1);
    EXPECT_EQ(String(0, vkattr::ListenerAHMFile), "UNO:Unity");

    // A second press shows the same selector again, enabled; a result brings the sheet back
    // enabled.
    EXPECT_EQ(selector->Icon().width, 16);
    selector->EnableWindow(false);
    ASSERT_TRUE(Filter().UserClick(1292));
    EXPECT_EQ(Filter().HeadMapSelector(), selector);
    EXPECT_TRUE(selector->IsWindowEnabled());
    Filter().Parent()->EnableWindow(false);
    EXPECT_FALSE(Filter().UserClick(1292)); // a disabled sheet's page takes no clicks
    Filter().SendMessage(SourceSelectDialog::kSelectedMessage, 17, 2);
    EXPECT_TRUE(Filter().Parent()->IsWindowEnabled());
}

// The listener pages show their tips by the main setting from the start; the environment pages
// only once the main window's command says so.
TEST_F(ListenerPages, ToolTipsFollowTheMainSetting) {
    Start(1);
    OpenAll();
    ASSERT_TRUE(dialog->ToolTipsEnabled());
    EXPECT_TRUE(Head().ToolTipsActive());
    EXPECT_EQ(Filter().ToolTipText(1292), "Select a different Acoustic Head Map");
    Open(std::make_unique<CEnvFeatPropagationModel>(dialog.get(), engine.get()));
    FeaturePage& propagation = *pages.back();
    EXPECT_FALSE(propagation.ToolTipsActive());
    propagation.Route(FeaturePage::kToolTipCommand, vkui::Clicked);
    EXPECT_TRUE(propagation.ToolTipsActive());
}
