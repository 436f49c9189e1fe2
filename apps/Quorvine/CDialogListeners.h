// "Listeners Configuration" shows, adds, edits and removes the listeners and sets the rate of
// tracked moves; "Listener Properties" picks a new listener's head and a listener's sensor.
#pragma once

#include "Dialog.h"
#include "RenderSession.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvine {

class TrackerSet;

// "Instr: %i, Stn: %i, Bin: %i".
std::string SensorText(const SensorRef& sensor);

class CDialogListenerProperties : public vkui::Dialog {
public:
    explicit CDialogListenerProperties(vkui::Dialog* parent);
    std::vector<std::string> sensorTexts;
    int sensorIndex = 0;
    std::vector<int> heads;
    int headIndex = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(vkui::DataExchange& dx) override;
};

class CDialogListeners : public vkui::Dialog {
public:
    explicit CDialogListeners(vkui::Dialog* parent);
    ~CDialogListeners() override;

    std::vector<ListenerEntry> listeners; // the working copy
    TrackerSet* trackers = nullptr;       // may be absent
    int rate = 1;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(vkui::DataExchange& dx) override;

private:
    bool insertRow(const ListenerEntry& entry);
    void setSensorText(int row);
    void sortRows();
    void deleteRow(int row);
    ListenerEntry* entry(int row);
    std::vector<SensorRef> enumerate();
    void onAdd();
    void onEdit();
    void onRemove();

    // The rows' entries; a row's item data points at its entry.
    std::vector<std::unique_ptr<ListenerEntry>> entries_;
};

} // namespace quorvine
