/*
 * Builds the control lists of eight dialogs as plain data, with no window and no engine involved.
 * Each template function collects controls in a vector and hands it to make(), which moves it into
 * a DialogTemplate of 214 by 200 units; slider() appends the five controls of a common trackbar
 * row. The page classes later find controls by number to bind sliders, add spinners and set texts,
 * so a number changed here must change in the page code too. Apart from IdStatic, numbers are
 * unique within a template but not between templates: 1350 is a check box on the propagation page
 * and a trackbar on the reverberation page.
 */
#include "PageTemplates.h"

namespace pages {

using vkui::ControlSpec;
using vkui::DialogTemplate;
using vkui::Kind;

namespace {

// Shared by the labels and group boxes that no page has to address. Controls with this number
// can't be told apart by it, so a text that must change at run time needs a number of its own.
constexpr int S = IdStatic;

// Takes the controls by value, so a caller that passes std::move(c) gives up its vector and the
// strings in it are not copied.
DialogTemplate make(int id, const char* caption, int w, int h, std::vector<ControlSpec> controls) {
    DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.w = w;
    t.h = h;
    t.controls = std::move(controls);
    return t;
}

// A slider row: caption above, the trackbar with its end labels, the value label at the right.
void slider(std::vector<ControlSpec>& c, int y, const char* caption, int captionId, int id,
            int value, int lo, int hi, const char* loText = "", const char* hiText = "") {
    // Callers pass S as captionId when the caption stays fixed, and a real number when the page
    // rewrites it. The trackbar begins 9 units below y and the texts 12 below: y = 14 puts the
    // trackbar at 23 to 39 and the labels at 26. With loText and hiText left at their defaults the
    // ends start blank, and the page has to write them through lo and hi.
    c.push_back({captionId, Kind::Static, caption, 8, y, 150, 8, 0});
    c.push_back({lo, Kind::Static, loText, 8, y + 12, 22, 8, 0});
    c.push_back({id, Kind::Trackbar, "", 30, y + 9, 120, 16, 0});
    c.push_back({hi, Kind::Static, hiText, 152, y + 12, 22, 8, 0});
    c.push_back({value, Kind::Static, "", 176, y + 12, 30, 8, vkui::Sunken});
}

} // namespace

DialogTemplate HeadMetricsTemplate() {
    // The three size labels of the trackbar 1309 are placed by hand because they don't follow
    // slider(): the ends 1310 and 1311 sit below the trackbar, which ends at 72 + 18 = 90, and the
    // current value 1312 sits above it.
    std::vector<ControlSpec> c = {
        {S, Kind::Group, "Aural Offset", 4, 4, 206, 40, 0},
        {S, Kind::Static, "X", 10, 14, 60, 8, 0},
        {S, Kind::Static, "Y", 76, 14, 60, 8, 0},
        {S, Kind::Static, "Z", 142, 14, 60, 8, 0},
        {1186, Kind::Custom, "", 10, 24, 60, 12, 0},
        {1187, Kind::Custom, "", 76, 24, 60, 12, 0},
        {1188, Kind::Custom, "", 142, 24, 60, 12, 0},
        {S, Kind::Group, "Interaural Size", 4, 48, 206, 62, 0},
        {1322, Kind::CheckBox, "&Big Head", 10, 58, 60, 10, 0},
        {S, Kind::Static, "Current Size:", 110, 58, 50, 8, 0},
        {1312, Kind::Static, "", 164, 58, 40, 8, vkui::Sunken},
        {1310, Kind::Static, "", 10, 92, 30, 8, 0},
        {1309, Kind::Trackbar, "", 10, 72, 194, 18, 0},
        {1311, Kind::Static, "", 174, 92, 30, 8, vkui::AlignRight},
        {S, Kind::Group, "Head Shape", 4, 114, 206, 60, 0},
        {S, Kind::Static, "Height", 50, 124, 60, 8, 0},
        {S, Kind::Static, "Depth", 120, 124, 60, 8, 0},
        {S, Kind::Static, "Scale", 10, 136, 36, 8, 0},
        {S, Kind::Static, "Bias", 10, 154, 36, 8, 0},
        {1205, Kind::Custom, "", 50, 134, 60, 12, 0},
        {1206, Kind::Custom, "", 120, 134, 60, 12, 0},
        {1207, Kind::Custom, "", 50, 152, 60, 12, 0},
        {1208, Kind::Custom, "", 120, 152, 60, 12, 0},
    };
    return make(IddHeadMetrics, "Head Metrics", 214, 200, std::move(c));
}

DialogTemplate ListenerModelTemplate() {
    // GroupStart stands on the first radio button alone, so the three form one group. 1191 belongs
    // to that group as well, although it is created hidden.
    std::vector<ControlSpec> c = {
        {1189, Kind::Radio, "Near Field", 8, 6, 60, 10, vkui::GroupStart},
        {1190, Kind::Radio, "Far Field", 74, 6, 60, 10, 0},
        {1191, Kind::Radio, "Mixed Field", 140, 6, 60, 10, vkui::Hidden},
    };
    slider(c, 22, "Near Field Bias", S, 1203, 1317, 1315, 1316);
    // These five controls have the same geometry and order as a slider() row at y = 56: texts at
    // 68, trackbar at 65. A change to the layout in slider() has to be repeated here to keep the
    // rows aligned.
    c.push_back({S, Kind::Static, "Head Shadowing", 8, 56, 150, 8, 0});
    c.push_back({1383, Kind::Static, "contra", 8, 68, 22, 8, 0});
    c.push_back({1152, Kind::Trackbar, "", 30, 65, 120, 16, 0});
    c.push_back({1384, Kind::Static, "ipsi", 152, 68, 22, 8, 0});
    c.push_back({1237, Kind::Static, "", 176, 68, 30, 8, vkui::Sunken});
    // The end labels are fixed texts here, so they must agree with the range the page gives the
    // trackbar.
    slider(c, 90, "Interaural Time Difference Scale", S, 1205, 1320, 1318, 1319, "0.1", "10");
    slider(c, 124, "Interaural Level", S, 1206, 1323, 1321, 1322, "0.1", "10");
    return make(IddListenerModel, "Listener Model", 214, 200, std::move(c));
}

DialogTemplate ListenerDopplerTemplate() {
    // ThreeState gives the box a third state besides on and off, which a plain CheckBox entry
    // doesn't have.
    std::vector<ControlSpec> c = {
        {1160, Kind::CheckBox, "Doppler Processing", 8, 8, 100, 10, vkui::ThreeState},
    };
    slider(c, 26, "Exaggeration", S, 1157, 1234, 1283, 1284);
    return make(IddListenerDoppler, "Doppler Processing", 214, 200, std::move(c));
}

DialogTemplate FilterManagementTemplate() {
    // 1357 and 1358 start empty and have room for two lines of 8 units or more, being 20 high. The
    // end labels 1333 and 1334 lie below the trackbar 1148, so this row is not a slider() row
    // either.
    std::vector<ControlSpec> c = {
        {S, Kind::Group, "Acoustic Head Map", 4, 4, 206, 92, 0},
        {1292, Kind::Button, "Select AHM", 10, 16, 60, 14, 0},
        {1357, Kind::Static, "", 76, 18, 128, 20, 0},
        {1385, Kind::CheckBox, "Manual HRTF Filter Length", 10, 42, 120, 10, 0},
        {1333, Kind::Static, "", 10, 78, 22, 8, 0},
        {1148, Kind::Trackbar, "", 34, 56, 130, 18, 0},
        {1334, Kind::Static, "", 166, 78, 22, 8, 0},
        {1143, Kind::Static, "", 168, 58, 36, 8, vkui::Sunken},
        {S, Kind::Group, "Display Device Equalization", 4, 100, 206, 56, 0},
        {1356, Kind::CheckBox, "EQF On", 10, 114, 50, 10, 0},
        {1355, Kind::Button, "Select EQF", 66, 112, 60, 14, 0},
        {1358, Kind::Static, "", 10, 132, 194, 20, 0},
    };
    return make(IddFilterManagement, "Filter Management", 214, 200, std::move(c));
}

DialogTemplate PropagationModelTemplate() {
    std::vector<ControlSpec> c = {{S, Kind::Group, "Propagation Model", 4, 4, 206, 170, 0}};
    slider(c, 14, "Spreading RollOff Exponential", S, 1179, 1238, 1267, 1268);
    // The caption has its own number, 1362, unlike that of the row above, so that it can be
    // changed while the dialog is open.
    slider(c, 48, "Zero Time Delay Distance", 1362, 1338, 1335, 1336, 1337);
    c.push_back({1350, Kind::CheckBox, "Ground Reflection", 8, 82, 90, 10, 0});
    c.push_back({1351, Kind::CheckBox, "Absorption Filter", 104, 82, 90, 10, 0});
    // 1282 numbers the caption because its text depends on the engine's units: the page shows
    // "Absorption Distance (cm)" or "Absorption Distance (inch)" in place of the bare text given
    // here.
    slider(c, 98, "Absorption Distance", 1282, 1174, 1239, 1278, 1279);
    return make(IddPropagationModel, "Propagation Model", 214, 200, std::move(c));
}

DialogTemplate ConditionsTemplate() {
    std::vector<ControlSpec> c = {{S, Kind::Group, "Conditions", 4, 4, 206, 186, 0}};
    // The degree sign is written as its two UTF-8 bytes. The literal must be split after \xB0: a
    // hex escape takes in as many hex digits as follow, and the C of "C)" is one, so in a single
    // literal it would become part of the escape.
    slider(c, 14,
           "Temperature (\xC2\xB0"
           "C)",
           S, 1176, 1243, 1280, 1271);
    slider(c, 46, "Humidity (%)", S, 1177, 1242, 1276, 1277);
    slider(c, 78, "Pressure (times sea-level)", S, 1178, 1241, 1274, 1275);
    c.push_back({1386, Kind::CheckBox, "Manual Speed of Sound", 8, 112, 120, 10, 0});
    slider(c, 126, "Speed of Sound", S, 1180, 1244, 1269, 1270);
    return make(IddConditions, "Conditions", 214, 200, std::move(c));
}

DialogTemplate MediumDefinitionTemplate() {
    std::vector<ControlSpec> c = {
        {S, Kind::Group, "Medium Definition", 4, 4, 206, 90, 0},
        {S, Kind::Static, "Material", 8, 16, 60, 8, 0},
        {1181, Kind::Combo, "", 8, 26, 120, 60, 0},
    };
    // Position 46 leaves room for the closed combo box, which starts at 26.
    slider(c, 46, "Absorption Coefficient", S, 1175, 1240, 1272, 1273);
    return make(IddMediumDefinition, "Medium Definition", 214, 200, std::move(c));
}

DialogTemplate ReverbTemplate() {
    // The custom controls 1434 to 1436 are placeholders that ReverbMainProp::OnInitDialog turns
    // into spinners.
    std::vector<ControlSpec> c = {
        {1437, Kind::CheckBox, "Reverb Enable", 8, 6, 70, 10, 0},
        {S, Kind::Static, "T60 High", 8, 22, 40, 8, 0},
        {1434, Kind::Custom, "", 50, 20, 50, 12, 0},
        {S, Kind::Static, "T60 Low", 8, 36, 40, 8, 0},
        {1435, Kind::Custom, "", 50, 34, 50, 12, 0},
        {S, Kind::Static, "Trans Freq", 8, 50, 40, 8, 0},
        {1436, Kind::Custom, "", 50, 48, 50, 12, 0},
        {S, Kind::Static, "In", 150, 6, 20, 8, 0},
        {S, Kind::Static, "Out", 180, 6, 20, 8, 0},
    };
    static const char* const kLocations[7] = {"Source Pre",   "Source Post", "Path Pre",
                                              "Path Mid",     "Path Post",   "Listener Pre",
                                              "Listener Post"};
    // Box b of a column belongs to bit b + 1 of the engine's mask, because ReverbMainProp counts
    // bits from 1: b = 0 gives 1438 and 1445, which are bit 1. The order of kLocations is
    // therefore the order of the bits and can't be changed on its own.
    for (int b = 0; b < 7; ++b) {
        c.push_back({1438 + b, Kind::CheckBox, kLocations[b], 110, 16 + 10 * b, 60, 10, 0});
        c.push_back({1445 + b, Kind::CheckBox, "", 182, 16 + 10 * b, 12, 10, 0});
    }
    static const char* const kRows[3] = {"Sources", "Paths", "Listeners"};
    // Each row holds three pairs of trackbar and value label, for In Gain, Out Gain and Dry Mix.
    // The pairs must match the sliders and labels of kRows in ReverbMainProp.cpp.
    static const int kSliders[3][6] = {{1452, 1454, 1350, 1455, 1453, 1456},
                                       {1457, 1458, 1351, 1460, 1459, 1461},
                                       {1462, 1463, 1352, 1465, 1464, 1466}};
    c.push_back({S, Kind::Static, "In Gain", 44, 90, 50, 8, 0});
    c.push_back({S, Kind::Static, "Out Gain", 100, 90, 50, 8, 0});
    c.push_back({S, Kind::Static, "Dry Mix", 156, 90, 50, 8, 0});
    for (int r = 0; r < 3; ++r) {
        const int y = 102 + 30 * r;
        c.push_back({S, Kind::Static, kRows[r], 4, y + 4, 38, 8, 0});
        for (int k = 0; k < 3; ++k) {
            // Columns are 56 units apart and trackbars 52 wide, so the last one runs from 156 to
            // 208 and stays inside the width of 214. The fixed texts -70 and 10 repeat the range
            // that ReverbMainProp sets on the sliders.
            const int x = 44 + 56 * k;
            c.push_back({kSliders[r][2 * k], Kind::Trackbar, "", x, y, 52, 14, 0});
            c.push_back({S, Kind::Static, "-70", x, y + 15, 14, 8, 0});
            c.push_back({kSliders[r][2 * k + 1], Kind::Static, "", x + 16, y + 15, 22, 8, 0});
            c.push_back({S, Kind::Static, "10", x + 40, y + 15, 12, 8, 0});
        }
    }
    return make(IddReverb, "Reverb Properties", 214, 200, std::move(c));
}

} // namespace pages
