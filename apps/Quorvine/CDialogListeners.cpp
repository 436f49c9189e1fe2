/*
 * Lets the user tie listener heads to tracking sensors in a list dialog, with a second modal
 * dialog for the properties of one listener. Each row carries a pointer to a ListenerEntry as its
 * item data while entries_ owns the object, so the two must change together. OnInitDialog copies
 * the caller's listeners into rows, adding, editing and removing work on those copies, and OnOK
 * alone writes them back. Without trackers the only sensor on offer is "None".
 */
#include "CDialogListeners.h"

#include "Control.h"
#include "DataExchange.h"
#include "QuorvineTemplates.h"
#include "TrackerSet.h"

#include <algorithm>
#include <cstdio>

namespace quorvine {

using namespace vkui;

std::string SensorText(const SensorRef& s) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "Instr: %i, Stn: %i, Bin: %i", s.instrument, s.station, s.bin);
    return buf;
}

CDialogListenerProperties::CDialogListenerProperties(Dialog* parent)
    : Dialog(ListenerPropertiesTemplate(), parent) {}

// The caller must fill sensorTexts and heads before DoModal, as the lists are built here once.
bool CDialogListenerProperties::OnInitDialog() {
    Control& sensors = At(IdcSensorList);
    for (const std::string& text : sensorTexts) sensors.AddItem(text);
    sensors.SetSelection(sensorIndex);
    Control& headList = At(IdcHeadList);
    for (int head : heads) headList.AddItem(std::to_string(head));
    headList.SetSelection(headIndex);
    // With fewer than two heads there is nothing to choose; an edit passes just one.
    headList.Enable(heads.size() >= 2);
    return true;
}

void CDialogListenerProperties::OnOK() {
    if (UpdateData(true)) EndDialog(IdOk);
}

void CDialogListenerProperties::DoDataExchange(DataExchange& dx) {
    dx.Index(IdcSensorList, sensorIndex);
    dx.Index(IdcHeadList, headIndex);
}

CDialogListeners::CDialogListeners(Dialog* parent) : Dialog(ListenersTemplate(), parent) {
    On(IdcAddListener, Clicked, [this] { onAdd(); });
    On(IdcEditListener, Clicked, [this] { onEdit(); });
    On(IdcRemoveListener, Clicked, [this] { onRemove(); });
}

CDialogListeners::~CDialogListeners() = default;

void CDialogListeners::DoDataExchange(DataExchange& dx) {
    dx.Text(IdcRate, rate);
    dx.MinMax(rate, 1, 100);
}

bool CDialogListeners::OnInitDialog() {
    Control& spin = At(IdcRateSpin);
    spin.SetRange(1, 100);
    // The caller's rate may lie outside the range of the spin control.
    spin.SetPos(std::clamp(rate, 1, 100));
    Control& list = At(IdcListenerList);
    list.AddColumn({"ID", 32, 0});
    list.AddColumn({"Sensor", 196, 1});
    for (const ListenerEntry& e : listeners)
        if (!insertRow(e)) break;
    list.SetSelection(list.Count() > 0 ? 0 : -1);
    UpdateData(false);
    return true;
}

// Returns null for a row outside the list, which covers the -1 of an empty selection.
ListenerEntry* CDialogListeners::entry(int row) {
    const Control& list = At(IdcListenerList);
    if (row < 0 || row >= list.Count()) return nullptr;
    return reinterpret_cast<ListenerEntry*>(list.ItemData(row));
}

// The row gets the raw pointer first and entries_ takes ownership after that, so a failed insert
// frees the copy. The object lives on the heap and keeps its address when entries_ grows.
bool CDialogListeners::insertRow(const ListenerEntry& e) {
    auto copy = std::make_unique<ListenerEntry>(e);
    Control& list = At(IdcListenerList);
    const int row =
        list.InsertItem(0, std::to_string(e.head), reinterpret_cast<intptr_t>(copy.get()));
    if (row < 0) return false;
    entries_.push_back(std::move(copy));
    // Must come before sortRows, after which the row number may belong to another entry.
    setSensorText(row);
    sortRows();
    return true;
}

void CDialogListeners::setSensorText(int row) {
    const ListenerEntry* e = entry(row);
    if (e) At(IdcListenerList).SetItemText(row, 1, e->linked ? SensorText(e->sensor) : "None");
}

// Sorts a copy of the items by head and refills the list. Row numbers change, so the selection is
// found again by its entry pointer.
void CDialogListeners::sortRows() {
    Control& list = At(IdcListenerList);
    std::vector<vkui::Item> rows = list.Items();
    const intptr_t selected = list.Selection() >= 0 ? list.ItemData(list.Selection()) : 0;
    std::stable_sort(rows.begin(), rows.end(), [](const vkui::Item& a, const vkui::Item& b) {
        return reinterpret_cast<const ListenerEntry*>(a.data)->head <
               reinterpret_cast<const ListenerEntry*>(b.data)->head;
    });
    list.Clear();
    for (const vkui::Item& item : rows) {
        const int row = list.AddItem(item.text, item.data);
        // The item text is column 0, so cells[0] belongs to column 1.
        for (size_t c = 0; c < item.cells.size(); ++c)
            list.SetItemText(row, int(c) + 1, item.cells[c]);
        if (selected && item.data == selected) list.SetSelection(row);
    }
}

void CDialogListeners::deleteRow(int row) {
    // Fetched before the row goes, since the row holds the only pointer to look it up by; the
    // object is freed last.
    ListenerEntry* e = entry(row);
    At(IdcListenerList).DeleteItem(row);
    std::erase_if(entries_, [e](const auto& owned) { return owned.get() == e; });
}

std::vector<SensorRef> CDialogListeners::enumerate() {
    if (!trackers) return {};
    trackers->EnumerateSensors();
    return trackers->Sensors();
}

void CDialogListeners::onAdd() {
    const std::vector<SensorRef> sensors = enumerate();
    CDialogListenerProperties props(this);
    props.sensorTexts.push_back("None");
    for (const SensorRef& s : sensors) props.sensorTexts.push_back(SensorText(s));
    const Control& list = At(IdcListenerList);
    // Offers the heads from 0 to 15 that no row uses, which keeps each head unique.
    for (int head = 0; head < 16; ++head) {
        bool used = false;
        for (int row = 0; row < list.Count(); ++row) used |= entry(row)->head == head;
        if (!used) props.heads.push_back(head);
    }
    if (props.DoModal() != IdOk || props.heads.empty()) return;
    if (props.headIndex < 0 || props.headIndex >= int(props.heads.size())) return;
    ListenerEntry e;
    e.head = props.heads[size_t(props.headIndex)];
    // Entry 0 is "None", so list index 3 means sensors[2].
    if (props.sensorIndex > 0) {
        if (props.sensorIndex - 1 >= int(sensors.size())) return;
        e.linked = true;
        e.sensor = sensors[size_t(props.sensorIndex - 1)];
    }
    insertRow(e);
}

void CDialogListeners::onEdit() {
    const int row = At(IdcListenerList).Selection();
    ListenerEntry* e = entry(row);
    if (!e) return;
    const std::vector<SensorRef> sensors = enumerate();
    CDialogListenerProperties props(this);
    props.sensorTexts.push_back("None");
    for (size_t i = 0; i < sensors.size(); ++i) {
        props.sensorTexts.push_back(SensorText(sensors[i]));
        // The test for 0 keeps the first match if two sensors compare equal.
        if (e->linked && props.sensorIndex == 0 && sensors[i] == e->sensor)
            props.sensorIndex = int(i) + 1;
    }
    props.heads = {e->head};
    if (props.DoModal() != IdOk) return;
    if (props.sensorIndex > 0) {
        if (props.sensorIndex - 1 >= int(sensors.size())) return; // it went meanwhile
        e->linked = true;
        e->sensor = sensors[size_t(props.sensorIndex - 1)];
        setSensorText(row);
        sortRows();
    } else if (props.sensorIndex == 0) {
        // An index of -1, no selection, reaches neither branch and leaves the entry as it was.
        e->linked = false;
        setSensorText(row);
    }
}

void CDialogListeners::onRemove() {
    const int row = At(IdcListenerList).Selection();
    if (entry(row)) deleteRow(row);
}

void CDialogListeners::OnOK() {
    std::vector<ListenerEntry> rows;
    for (int row = 0; row < At(IdcListenerList).Count(); ++row) rows.push_back(*entry(row));
    // A failed exchange, such as a rate outside 1..100, keeps the dialog open and the caller's
    // list unchanged.
    if (!UpdateData(true)) return;
    listeners = std::move(rows);
    EndDialog(IdOk);
}

} // namespace quorvine
