// The document against vkrenderd in a network namespace of its own: connect and lists, a
// failed connect, uploads in chunks, playback of waves and live inputs.
#include "Prompter.h"
#include "ServerFixture.h"
#include "TransferDialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace zorlatest;
using zorla::CZorlaToolsDoc;

namespace {

// Runs each text through LibraryVersionAccepted. With the VkClient prefix the number decides:
// v2.800 and v3.100 pass, v2.700 does not. The wrapper's text passes although it carries 1.0, so
// that number is not held against the 2.8 limit. A text of neither form is refused.
TEST(LibraryVersion, TheLibrarysOwnTextsParseAndOldOnesAreRefused) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"VkClient TCP v2.800", true},  {"VkClient v2.800", true},
                 {"VkClient RPC v3.100", true},  {"QSA_VANE Wrapper 1.0", true},
                 {"VkClient TCP v2.700", false}, {"something else", false}};
    for (const Case& c : cases) {
        std::string refusal;
        EXPECT_EQ(zorla::LibraryVersionAccepted(c.text, &refusal), c.accepted) << c.text;
        if (!c.accepted) {
            // The refusal quotes the text as it was received, after a bare carriage return. It is
            // compared for refused texts only; what it holds after an accepted one is left open.
            EXPECT_EQ(refusal, "Application requires client library \"VkClient.dll\" in version "
                               "2.8xx or higher.. \rRetrieved: " +
                                   std::string(c.text));
        }
    }
}

// Follows one connection from title to close. The lists are reached through pointers the document
// sets, and GetWaveList must return false again once DisconnectServer has run.
TEST_F(ServerTest, ConnectFetchesTheListsAndDisconnectGivesThemBack) {
    std::vector<std::string> titles;
    doc.OnTitle([&](const std::string& t) { titles.push_back(t); });
    Connect();
    EXPECT_EQ(doc.Title(), "Connected to 'zorla-test'");
    WAVList* waves = nullptr;
    ASSERT_TRUE(doc.GetWaveList(waves));
    std::vector<std::string> names;
    for (unsigned i = 0; i < waves->Count(); ++i) names.push_back(waves->Name(i));
    // The fixture stores this wave in the directory Music, and the server lists it with a
    // backslash between directory and name. Playback and upload names in the other tests take the
    // same form.
    EXPECT_NE(std::find(names.begin(), names.end(), "Music\\stereo.wav"), names.end())
        << testing::PrintToString(names);
    SYSList* sys = nullptr;
    CHLList* channels = nullptr;
    EXPECT_TRUE(doc.GetSystemList(sys));
    EXPECT_TRUE(doc.GetChannelList(channels));
    // A list that can't be had makes its getter return false without ending the connection; the
    // calls after it still work.
    AFMList* maps = nullptr;
    EXPECT_FALSE(doc.GetFilterMapList(maps));
    const auto inits = Ops("init");
    ASSERT_EQ(inits.size(), 1u);
    // Connecting opens the listener with two sources. PlayWaveFiles opens it anew with as many as
    // it needs, which the playback test checks.
    EXPECT_EQ(Field(inits[0], "sources"), 2) << inits[0];

    doc.DisconnectServer();
    EXPECT_FALSE(doc.IsConnected());
    EXPECT_FALSE(doc.GetWaveList(waves));
    EXPECT_EQ(doc.Title(), "Disconnected");
    EXPECT_EQ(doc.GetConnection(), nullptr);
    // GetConnection is null by now, so Ops skips its round trip and reads the journal as it
    // stands. The close must therefore be written by the time DisconnectServer returns.
    EXPECT_EQ(Ops("close").size(), 1u);
    EXPECT_TRUE(ui.Boxes().empty());
}

// A failed connect must leave the document usable: the same object connects right afterwards.
TEST_F(ServerTest, AFailedConnectLeavesItDisconnectedAndSaysWhy) {
    // Queued before the call, because the box comes up inside ConnectServer and would otherwise
    // wait for an answer.
    ui.AnswerNext(vkui::IdOk);
    doc.ConnectServer(zorla::kTcp, "127.0.0.1", 7); // nothing listens on 5477
    EXPECT_FALSE(doc.IsConnected());
    EXPECT_EQ(doc.Title(), "Disconnected");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_FALSE(ui.Boxes()[0].empty());
    // the right server next: connects
    Connect();
    // connecting again closes the old listener first
    doc.ConnectServer(zorla::kTcp, "127.0.0.1", 1);
    EXPECT_TRUE(doc.IsConnected());
    // Two inits, from Connect and from the connect after it; the failed attempt reached no server
    // and left no line. The one close belongs to the listener that was replaced.
    EXPECT_EQ(Ops("init").size(), 2u);
    EXPECT_EQ(Ops("close").size(), 1u);
}

// Calls made without a connection must do nothing, and so must the destructor. The inner scope
// destroys the document while the server still runs, so that a stray call would reach the journal.
TEST_F(ServerTest, ADocumentNeverConnectedOpensNoConnection) {
    {
        CZorlaToolsDoc other;
        EXPECT_EQ(other.GetConnection(), nullptr);
        other.PlayWaveFiles({"mono.wav"});
        other.RefreshWaveList();
    }
    // With the server stopped, nothing can be added to the journal after it is read. The file is
    // read whole instead of through Ops, which would show the lines of a single operation.
    server->Stop();
    std::ifstream in(dir / "j");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

// Runs the upload dialog on the document's connection until it closes, answering its boxes
// with `answers` in turn (texts kept in boxes).
void RunUpload(vkui::UiDriver& ui, CZorlaToolsDoc& doc,
               const std::vector<zorla::TransferOperation>& ops, std::vector<int> answers,
               std::vector<std::string>& boxes) {
    zorla::CTransferDialog dialog;
    // The dialog gets the address of the list, so the caller's vector has to live until DoModal
    // returns.
    dialog.SetOperations(&ops);
    dialog.SetConnection(doc.GetConnection());
    size_t next = 0;
    // Keeps the text of a box before clicking, then takes the next answer. Once the answers are
    // used up it clicks Cancel, so an unexpected box ends up in boxes for the test to see and
    // doesn't hang the run.
    std::function<void(vkui::Dialog&)> answer = [&](vkui::Dialog& box) {
        boxes.push_back(box.ItemText(vkui::IdBoxText));
        box.UserClick(next < answers.size() ? answers[next++] : vkui::IdCancel);
    };
    // This handler is for the transfer dialog itself and must be set before DoModal, which blocks.
    // The handlers queued inside it then go to the message boxes that the transfer raises.
    ui.OnNextModal([&](vkui::Dialog& d) {
        // the boxes come in turn, one of them perhaps before the next pump: all answers
        // queued now, and one more to catch a box too many
        for (size_t i = 0; i <= answers.size(); ++i) ui.OnNextModal(answer);
        // Pumping here lets the boxes appear while the transfer runs. The loop gives up after
        // 20000 rounds of at least 1 ms each, some twenty seconds, if the dialog has not ended.
        for (int i = 0; i < 20000 && !d.Ended(); ++i) {
            ui.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    dialog.DoModal();
}

// A file that can't be opened gives an empty string, the same as an empty file, so a test for an
// empty file needs fs::exists as well.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Covers the three sizes around the chunk limit: two full chunks and 17 bytes, exactly one chunk,
// and nothing at all.
TEST_F(ServerTest, UploadsArriveWholeInChunksOf64000) {
    Connect();
    std::string big(2 * 64000 + 17, '\0');
    // The pattern repeats every 2048 bytes, and 64000 is not a multiple of that (31 times 2048
    // leaves 512). A chunk written at the wrong offset or sent twice would therefore change the
    // content.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 3);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the upload opens it.
    std::ofstream(dir / "big.wav", std::ios::binary) << big;
    std::ofstream(dir / "exact.wav", std::ios::binary) << big.substr(0, 64000);
    std::ofstream(dir / "empty.wav", std::ios::binary);
    std::vector<zorla::TransferOperation> ops = {
        {(dir / "big.wav").string(), "Up\\big.wav", 0, 0},
        {(dir / "exact.wav").string(), "exact.wav", 0, 0},
        {(dir / "empty.wav").string(), "Up\\empty.wav", 0, 0},
    };
    std::vector<std::string> boxes;
    RunUpload(ui, doc, ops, {}, boxes);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(Bytes(dir / "store" / "waves" / "Up" / "big.wav"), big);
    EXPECT_EQ(Bytes(dir / "store" / "waves" / "exact.wav"), big.substr(0, 64000));
    // Checked by existence, since Bytes can't tell an empty file from a missing one.
    EXPECT_TRUE(fs::exists(dir / "store" / "waves" / "Up" / "empty.wav"));
    // Chunks are written under the name with tmp appended and the file is renamed at the end, so
    // no such name may remain after a complete upload.
    EXPECT_FALSE(fs::exists(dir / "store" / "waves" / "Up" / "big.wavtmp"));

    std::vector<std::pair<long, long>> writes; // offset, bytes of the exact file
    for (const std::string& l : Ops("WriteFileChunk"))
        if (l.find("\"name\":\"exact.wavtmp\"") != std::string::npos)
            writes.push_back({Field(l, "offset"), long(l.size())});
    // A file of exactly 64000 bytes takes two writes: the data at offset 0, then one at offset
    // 64000, where no bytes are left.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].first, 0);
    EXPECT_EQ(writes[1].first, 64000);
    // Each file ends with a write that has no data. The 128017 bytes go as 64000, 64000, 17 and
    // the empty one, making 4; the exact file takes 2 and the empty file 1.
    EXPECT_EQ(Ops("WriteFileChunk").size(), 4u + 2u + 1u);
    EXPECT_EQ(Ops("RenameFile").size(), 3u);
    // Nine updates for three files, whatever their size.
    EXPECT_EQ(Ops("UpdateDatabaseEntry").size(), 9u);
}

// Takes one transfer through each kind of question. The operations run in order, and the answers
// given to RunUpload must match the boxes they raise, not the operations: Retry raises the same
// box again, and the skipped file raises none.
TEST_F(ServerTest, UploadQuestionsAndRefusals) {
    Connect();
    const std::string before = Bytes(dir / "store" / "waves" / "mono.wav");
    std::ofstream(dir / "local.wav", std::ios::binary) << "new bytes";
    // a file larger than a 32-bit offset can reach (sparse: it costs nothing)
    {
        int fd = ::open((dir / "huge.wav").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 1 << 31 is 2147483648, one more than the largest signed 32-bit offset.
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 31), 0);
        ::close(fd);
    }
    std::vector<zorla::TransferOperation> ops = {
        {(dir / "local.wav").string(), "mono.wav", 0, 0},       // exists: No
        {(dir / "missing.wav").string(), "missing.wav", 0, 0},  // Retry, then Ignore
        {(dir / "huge.wav").string(), "huge.wav", 0, 0},        // too big: refused
        {(dir / "local.wav").string(), "skipped.wav", 0, 1},    // skip flag
        {(dir / "missing.wav").string(), "missing2.wav", 0, 0}, // Abort
        {(dir / "local.wav").string(), "never.wav", 0, 0},
    };
    std::vector<std::string> boxes;
    RunUpload(ui, doc, ops, {vkui::IdNo, vkui::IdRetry, vkui::IdIgnore, vkui::IdOk, vkui::IdAbort},
              boxes);
    const std::string missing = (dir / "missing.wav").string();
    // Five boxes for six operations: one for the existing file, two for the missing one because of
    // Retry, one for the huge one and one for the last missing one. The open error names the local
    // path, so missing2.wav shows the path of missing.wav.
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "File 'mono.wav' already exits on server. Overwrite?",
                         "Unable to open file '" + missing + "'",
                         "Unable to open file '" + missing + "'",
                         "Error writing to 'huge.wav' file on server, skipping...",
                         "Unable to open file '" + missing + "'",
                     }));
    EXPECT_EQ(Bytes(dir / "store" / "waves" / "mono.wav"), before);
    // The huge file is refused before its first chunk, and the other operations stop at a
    // question, at the skip flag or at the abort, so nothing is written.
    EXPECT_TRUE(Ops("WriteFileChunk").empty());
    // Abort ends the whole list, unlike Ignore, which goes on with the next operation.
    EXPECT_FALSE(fs::exists(dir / "store" / "waves" / "never.wav"));
}

// The worker may be blocked on a question when the user cancels. DoModal must still return, with
// nobody having answered the box.
TEST_F(ServerTest, CancelDuringAQuestionEndsTheTransfer) {
    Connect();
    std::vector<zorla::TransferOperation> ops = {
        {(dir / "missing.wav").string(), "missing.wav", 0, 0}};
    zorla::CTransferDialog dialog;
    dialog.SetOperations(&ops);
    dialog.SetConnection(doc.GetConnection());
    ui.OnNextModal([&](vkui::Dialog& d) {
        // the worker waits for its question; cancel before the box is shown
        for (int i = 0; i < 2000 && !d.Ended(); ++i) {
            // Sleeps without pumping, so the question stays pending and unshown. Cancel comes at
            // round 200, which leaves the worker at least 200 ms to reach the missing file.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (i == 200) d.UserClick(vkui::IdCancel);
        }
    });
    EXPECT_EQ(dialog.DoModal(), vkui::IdCancel);
}

// The stereo wave takes two sources and the mono wave one, so three entries are expected in the
// order of the files.
TEST_F(ServerTest, WavesPlayOneSourcePerChannelAndStopReleasesThem) {
    Connect();
    doc.PlayWaveFiles({"Music\\stereo.wav", "mono.wav"});
    ASSERT_EQ(doc.Entries().size(), 3u);
    const auto inits = Ops("init");
    ASSERT_EQ(inits.size(), 2u);
    // inits[0] comes from Connect; the second is the listener reopened with 2 + 1 sources.
    EXPECT_EQ(Field(inits[1], "sources"), 3);
    const auto poses = Ops("locate_source");
    ASSERT_EQ(poses.size(), 3u);
    // The sources are spread along the second coordinate in steps of 10, centred on 0: -10, 0 and
    // 10 for three of them.
    EXPECT_NE(poses[0].find("\"pose\":[10,-10,0"), std::string::npos) << poses[0];
    EXPECT_NE(poses[1].find("\"pose\":[10,0,0"), std::string::npos) << poses[1];
    EXPECT_NE(poses[2].find("\"pose\":[10,10,0"), std::string::npos) << poses[2];
    const auto opens = Ops("open_wave_ex");
    // Channels are opened one after another until the server refuses, and the refused attempts are
    // in the journal too: 2 + 1 for the stereo wave and 1 + 1 for the mono one.
    EXPECT_EQ(opens.size(), 5u); // two channels and a refusal, one channel and a refusal
    int started = 0;
    // Adds one for each line whose command is 4; ctrl_wave lines with other commands don't disturb
    // the count.
    for (const std::string& l : Ops("ctrl_wave")) started += Field(l, "command") == 4;
    EXPECT_EQ(started, 3);
    doc.PollPlayback();
    EXPECT_TRUE(doc.IsPlaying());

    doc.StopPlayback();
    EXPECT_TRUE(doc.Entries().empty());
    EXPECT_EQ(Ops("close_wave").size(), 3u);
    EXPECT_EQ(Ops("close_all").size(), 3u); // before the play, and the stop
    doc.PollPlayback();
    EXPECT_FALSE(doc.IsPlaying());
}

// An unknown channel in the middle must neither stop the rest nor shift them to other sources.
TEST_F(ServerTest, LiveChannelsGoToSourcesOfTheirOwn) {
    Connect();
    CHLList* channels = nullptr;
    ASSERT_TRUE(doc.GetChannelList(channels));
    ASSERT_GE(channels->Count(), 1u);
    const int id = channels->ChannelId(0);
    doc.PlayLiveChannels({id, 9999, id});
    ASSERT_EQ(doc.Entries().size(), 2u);
    EXPECT_EQ(doc.Entries()[0].source, 0);
    // Source 1 was set aside for channel 9999, which gave no entry. The second entry keeps source
    // 2, so an entry's index is not its source number.
    EXPECT_EQ(doc.Entries()[1].source, 2);
    // Three calls for two entries: the unknown channel was tried as well.
    EXPECT_EQ(Ops("select_source").size(), 3u);
    EXPECT_EQ(Ops("locate_source").size(), 3u);
    doc.PollPlayback();
    // A channel id of 0 doesn't count as playing, so the expected value depends on the first id
    // the server lists.
    EXPECT_EQ(doc.IsPlaying(), id > 0);
    doc.DisconnectServer();
    EXPECT_TRUE(doc.Entries().empty());
}

// When not a single file opens, the user gets one message and no entries stay behind.
TEST_F(ServerTest, NoWaveOpensSaysSo) {
    Connect();
    ui.AnswerNext(vkui::IdOk);
    doc.PlayWaveFiles({"nothing-here.wav"});
    EXPECT_TRUE(doc.Entries().empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0], "Unable to load wavefiles");
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the tests, whose servers are reached at a fixed loopback address. If the
    // private network can't be set up, the program ends with 1 and runs no test.
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
