// Uploads of local files into the server's store: one operation per file, run by a worker
// thread under a modal progress dialog. Each file is written in chunks under a temporary name,
// renamed, and announced to the server's database.
#pragma once

#include "Dialog.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QsaVaneUni;

namespace zorla {

struct TransferOperation {
    std::string source;      // full local path
    std::string destination; // server name: folder, a backslash, the file's own name
    int fileType = 0;        // 0 wave, 1 head map, 4 equalisation filter
    int skip = 0;            // nonzero: passed over
};

// What the dialog and its worker share. The worker writes progress and index; the dialog
// clears running.
struct TransferJob {
    vkui::Dialog* dialog = nullptr;
    std::atomic<int> running{0};
    std::atomic<int> progress{0}; // per mille
    std::atomic<int> index{0};
    const std::vector<TransferOperation>* operations = nullptr;
    QsaVaneUni* connection = nullptr;
};

class CTransferDialog : public vkui::Dialog {
public:
    static constexpr int kChunk = 64000;
    enum : int { IdProgress = 1004, IdFileName = 1005, IdFromTo = 1006 };
    enum : unsigned { kProgressMessage = 0x400, kAskMessage = 0x401, kDoneMessage = 0x402 };

    explicit CTransferDialog(vkui::Dialog* parent = nullptr);
    ~CTransferDialog() override;

    void SetOperations(const std::vector<TransferOperation>* operations) {
        operations_ = operations;
    }
    void SetConnection(QsaVaneUni* connection) { connection_ = connection; }

    // Run by the worker: a message box on the dialog's thread; its answer, or cancel when the
    // dialog is being cancelled.
    int Ask(const std::string& text, unsigned type, const std::string& caption = "ZorlaTools");
    // The worker's body.
    void TransferThread();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override { OnCancel(); }

private:
    void onProgress();
    void onAsk();
    void finish();

    const std::vector<TransferOperation>* operations_ = nullptr;
    QsaVaneUni* connection_ = nullptr;
    TransferJob job_;
    std::thread worker_;

    // One question of the worker at a time.
    std::mutex askMutex_;
    std::condition_variable askDone_;
    bool asking_ = false, answered_ = false, cancelling_ = false;
    std::string askText_, askCaption_;
    unsigned askType_ = 0;
    int answer_ = 0;
};

// Icons of the worker's questions, beside the buttons of the box type.
constexpr unsigned BoxWarning = 0x30, BoxQuestion = 0x20;

// The text after the last "/" or "\" of a local path, and the text before it.
std::string OwnName(const std::string& path);
std::string FolderOf(const std::string& path);

} // namespace zorla
