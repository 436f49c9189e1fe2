// The picker of a display-device equaliser filter: the server's filters as a tree, a typed
// path, and the chosen filter's sample rate, bit depth, taps and subject.
#pragma once

#include "Dialog.h"
#include "ZSDBTreeCtrl.h"

#include <string>

class QsaVaneUni;
class EQFList;

class EQFSelectDialog : public vkui::Dialog {
public:
    enum {
        IDD = 3670,
        IdcTree = 1264,
        IdcPath = 1359,
        IdcSampleRate = 1340,
        IdcBitDepth = 1341,
        IdcTaps = 1380,
        IdcSubject = 1381,
    };

    // The filter list is fetched from connection now and given back when the dialog goes.
    EQFSelectDialog(QsaVaneUni* connection, vkui::Dialog* parent = nullptr);
    ~EQFSelectDialog() override;

    // Set before the dialog runs to the current filter; after OK the chosen one.
    std::string resultPath;

    const vkapps::CZSDBTreeCtrl& Tree() const { return tree_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void onSelect();
    void updateInfo();

    QsaVaneUni* connection_;
    EQFList* filters_ = nullptr;
    vkapps::CZSDBTreeCtrl tree_;
};
