// "Source Parameters": edits one source, what it plays (a wave or a live input picked in the
// server's tree), where it stands in either coordinate system, its gain and file channel, and
// shows the format of the chosen signal.
#pragma once

#include "Dialog.h"
#include "SourceRecord.h"
#include "ZSDBTreeCtrl.h"

#include <string>

class QsaVaneSelectInterface;
class CHLList;
class WAVList;

namespace quorvine {

// A wave name as the server lists it: ".wav" added when it has no extension, slashes made
// backslashes, at most 259 characters.
std::string ServerWaveName(const std::string& name);

class CDialogSource : public vkui::Dialog {
public:
    CDialogSource(int units, vkui::Dialog* parent, QsaVaneSelectInterface& server);
    ~CDialogSource() override;

    SourceRecord record; // the working record: set before DoModal, read after OK
    int mode = 1;        // 0 rectangular, 1 spherical
    bool positionEdited = false;

    vkapps::CZSDBTreeCtrl& Tree() { return tree_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(vkui::DataExchange& dx) override;

private:
    void enableMode();
    void onRectangularChanged();
    void onSphericalChanged();
    void onTreeSelection();
    void onNameChanged();
    void fillTree();

    QsaVaneSelectInterface& server_;
    CHLList* channels_ = nullptr;
    WAVList* waves_ = nullptr;
    vkapps::CZSDBTreeCtrl tree_;
    std::string info_[4]; // sample rate, bit depth, channel count, length
};

} // namespace quorvine
