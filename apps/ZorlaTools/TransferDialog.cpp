/*
 * Uploads a list of local files to the server from a worker thread, while a modal dialog shows
 * progress and relays the worker's questions. OnInitDialog fills job_ and starts TransferThread,
 * which talks to the window only by posted messages. Ask blocks the worker until onAsk, on the
 * dialog's thread, has stored an answer under askMutex_. Each way out runs through finish(), which
 * stops the loop, answers a waiting question and joins the thread, so operations and connection
 * must be set before the dialog runs and stay valid until it ends.
 */
#include "TransferDialog.h"

#include "Prompter.h"
#include "QsaVaneUni.h"
#include "ZorlaToolsDoc.h"

#include <platform/UniqueFd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <new>

namespace zorla {

using vkplatform::UniqueFd;

namespace {

vkui::DialogTemplate transferTemplate() {
    vkui::DialogTemplate t;
    t.id = 135;
    t.caption = "Uploading...";
    t.w = 260;
    t.h = 78;
    t.controls = {
        {CTransferDialog::IdFileName, vkui::Kind::Static, "FileName", 7, 7, 246, 9},
        {CTransferDialog::IdFromTo, vkui::Kind::Static, "", 7, 19, 246, 9},
        {CTransferDialog::IdProgress, vkui::Kind::Progress, "", 7, 33, 246, 12},
        {vkui::IdCancel, vkui::Kind::Button, "Cancel", 105, 54, 50, 14},
    };
    return t;
}

size_t lastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

UniqueFd openSource(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// The size of an open file, or -1.
int64_t sizeOf(int fd) {
    struct stat st {};
    // Refuses pipes, devices and folders, whose st_size does not tell how many bytes a read will
    // give.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

} // namespace

// "C:\snd\a.wav" gives "a.wav"; a path without a separator comes back whole.
std::string OwnName(const std::string& path) {
    const size_t at = lastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// "C:\snd\a.wav" gives "C:\snd"; a bare "a.wav" gives an empty text, which onProgress tests for.
std::string FolderOf(const std::string& path) {
    const size_t at = lastSeparator(path);
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

CTransferDialog::CTransferDialog(vkui::Dialog* parent) : vkui::Dialog(transferTemplate(), parent) {
    OnMessage(kProgressMessage, [this](intptr_t, intptr_t) {
        onProgress();
        return intptr_t(0);
    });
    OnMessage(kAskMessage, [this](intptr_t, intptr_t) {
        onAsk();
        return intptr_t(0);
    });
    OnMessage(kDoneMessage, [this](intptr_t, intptr_t) {
        OnCancel();
        return intptr_t(0);
    });
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses this
// object's members, so it must be joined first.
CTransferDialog::~CTransferDialog() {
    finish();
}

bool CTransferDialog::OnInitDialog() {
    if (!connection_) {
        vkui::MessageBox(this, "No connection to server", "ZorlaTools");
        EndDialog(vkui::IdCancel);
        return true;
    }
    At(IdProgress).SetRange(0, 1000);
    // Without a list no worker is started, and finish() then finds nothing to join.
    if (!operations_) return true;
    job_.dialog = this;
    job_.index = 0;
    job_.progress = 0;
    job_.running = 1;
    job_.operations = operations_;
    job_.connection = connection_;
    // Starts last: the worker reads the plain pointers in job_ without a lock, so they must be set
    // by now.
    worker_ = std::thread([this] { TransferThread(); });
    return true;
}

void CTransferDialog::onProgress() {
    if (!operations_) return;
    // Read once, as the worker may move the index between the range check and the use. With an
    // empty list the worker leaves -1 here, which the check drops.
    const int index = job_.index;
    if (index < 0 || index >= int(operations_->size())) return;
    const TransferOperation op = (*operations_)[size_t(index)];
    At(IdProgress).SetPos(job_.progress);
    const std::string name = OwnName(op.source);
    // A progress message comes for every chunk, so the texts are set only when they differ from
    // what is shown.
    if (ItemText(IdFileName) != name) SetItemText(IdFileName, name);
    std::string line = "From '" + FolderOf(op.source) + "' to '";
    if (op.fileType == 0) {
        const std::string folder = FolderOf(op.destination);
        line += folder.empty() ? "*WAVEFORM*'" : folder + "'";
    }
    if (ItemText(IdFromTo) != line) SetItemText(IdFromTo, line);
}

// The question is stored and flagged under the lock before the message is posted, so onAsk finds
// it complete. The wait releases the lock, which lets onAsk or finish() fill in the answer. Once
// cancelling_ is set no box is shown and the answer is abort or cancel, whichever the button set
// offers.
int CTransferDialog::Ask(const std::string& text, unsigned type, const std::string& caption) {
    std::unique_lock lock(askMutex_);
    if (cancelling_)
        return (type & 0xF) == vkui::BoxAbortRetryIgnore ? vkui::IdAbort : vkui::IdCancel;
    asking_ = true;
    answered_ = false;
    askText_ = text;
    askType_ = type;
    askCaption_ = caption;
    PostMessage(kAskMessage);
    askDone_.wait(lock, [this] { return answered_; });
    asking_ = false;
    return answer_;
}

void CTransferDialog::onAsk() {
    std::string text;
    std::string caption;
    unsigned type;
    {
        std::lock_guard lock(askMutex_);
        // finish() may have answered while the message was still queued; no box is shown then.
        if (!asking_ || answered_) return;
        text = askText_;
        caption = askCaption_;
        type = askType_;
    }
    // The lock is not held while the box is open, since finish() needs it to cancel. The mask
    // keeps the button set and drops the icon bits 0x30 and 0x20.
    const int a = vkui::MessageBox(this, text, caption, type & 0xF);
    std::lock_guard lock(askMutex_);
    // The question may have been cancelled while the box was open; that earlier answer stands.
    if (answered_) return;
    answer_ = a;
    answered_ = true;
    askDone_.notify_all();
}

// The order matters: clear running so the loop ends, answer a pending question so Ask returns, and
// join only after the lock is released, because Ask needs it to wake. A second call finds no
// joinable thread and does no harm.
void CTransferDialog::finish() {
    job_.running = 0;
    {
        // a question still waiting is answered as a cancel would answer it
        std::lock_guard lock(askMutex_);
        cancelling_ = true;
        if (asking_ && !answered_) {
            answer_ =
                (askType_ & 0xF) == vkui::BoxAbortRetryIgnore ? vkui::IdAbort : vkui::IdCancel;
            answered_ = true;
            askDone_.notify_all();
        }
    }
    if (worker_.joinable()) worker_.join();
}

void CTransferDialog::OnCancel() {
    finish();
    EndDialog(vkui::IdCancel);
}

void CTransferDialog::TransferThread() {
    TransferJob& job = job_;
    const std::vector<TransferOperation>& ops = *job.operations;
    QsaVaneUni* c = job.connection;
    const int count = int(ops.size());

    uint64_t total = 0;
    // A first pass adds up the sizes for the progress bar. Files that cannot be opened or measured
    // add nothing; the main loop opens them again and reports them.
    for (const TransferOperation& op : ops) {
        UniqueFd fd = openSource(op.source);
        if (!fd) continue;
        const int64_t size = sizeOf(fd.get());
        if (size > 0) total += uint64_t(size);
    }

    // The nothrow form gives null, which can be reported; an exception leaving the thread's
    // function would end the program.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk]);
    if (!buffer) {
        Ask("Not enough free memory", vkui::BoxOk, "Error");
    } else {
        uint64_t done = 0;
        // An open source means a file is in progress. Each pass of the loop sends one chunk, so a
        // cancel takes effect between chunks.
        UniqueFd source;
        int offset = 0;
        int index = 0;
        while (job.running && index < count) {
            const TransferOperation& op = ops[size_t(index)];
            job.index = index;
            PostMessage(kProgressMessage);
            if (op.skip) {
                ++index;
                continue;
            }
            const std::string temporary = op.destination + "tmp";
            if (!source) {
                source = openSource(op.source);
                if (!source) {
                    const int a = Ask("Unable to open file '" + op.source + "'",
                                      unsigned(vkui::BoxAbortRetryIgnore) | BoxWarning);
                    // Abort moves the index past the end, retry leaves it so that the same file is
                    // tried again, and any other answer goes on to the next file.
                    if (a == vkui::IdAbort)
                        index = count;
                    else if (a != vkui::IdRetry)
                        ++index;
                    continue;
                }
                offset = 0;
                // offsets on the wire are 32-bit: a larger file cannot be written whole
                const int64_t size = sizeOf(source.get());
                if (size < 0 || size > INT_MAX) {
                    source.reset();
                    Ask("Error writing to '" + op.destination + "' file on server, skipping...",
                        unsigned(vkui::BoxOk) | BoxWarning);
                    ++index;
                    continue;
                }
                unsigned replySize = 0;
                // A reply of 0 is taken to mean that the name is already in use.
                if (c->QueryFile(op.destination.c_str(), op.fileType, 0, &replySize, nullptr) ==
                    0) {
                    const int a =
                        Ask("File '" + op.destination + "' already exits on server. Overwrite?",
                            unsigned(vkui::BoxYesNoCancel) | BoxQuestion);
                    if (a == vkui::IdCancel) {
                        index = count;
                        continue;
                    }
                    if (a == vkui::IdNo) {
                        source.reset();
                        ++index;
                        continue;
                    }
                    c->RemoveFile(op.destination.c_str(), op.fileType);
                }
                // An upload cancelled midway leaves its temporary on the server; removing it lets
                // this one begin at offset 0 without old data.
                c->RemoveFile(temporary.c_str(), op.fileType);
            }
            ssize_t n;
            do n = ::read(source.get(), buffer.get(), kChunk);
            while (n < 0 && errno == EINTR);
            // The sum is made in 64 bits, so a file that grew after the size check is stopped
            // before offset could overflow.
            if (n < 0 || int64_t(offset) + n > INT_MAX ||
                c->WriteFileChunk(temporary.c_str(), op.fileType, offset, int(n), buffer.get()) !=
                    0) {
                // a file that cannot be read to its end is not given its name on the server
                c->RemoveFile(temporary.c_str(), op.fileType);
                source.reset();
                Ask("Error writing to '" + op.destination + "' file on server, skipping...",
                    unsigned(vkui::BoxOk) | BoxWarning);
                ++index;
                continue;
            }
            done += uint64_t(n);
            offset += int(n);
            // Two 64000 byte reads of a 128000 byte total give 500 and then 1000. The cap covers
            // files that grew since they were measured.
            if (total != 0) job.progress = int(std::min<uint64_t>(done * 1000 / total, 1000));
            // Only a read of 0 bytes marks the end, so the final name appears after the whole file
            // is written, and the database hears of it after the rename.
            if (n == 0) {
                source.reset();
                c->RenameFile(temporary.c_str(), op.fileType, op.destination.c_str(), op.fileType);
                for (int kind : {kWaveKind, kHeadMapKind, kFilterKind})
                    c->UpdateDatabaseEntry(op.destination.c_str(), kind);
                ++index;
            }
        }
        // The index is brought back to the last operation, from 3 to 2 for three files.
        job.index = std::min(index, count - 1);
    }
    // The worker cannot join itself, so it asks the dialog's thread to close and join it.
    PostMessage(kDoneMessage);
}

} // namespace zorla
