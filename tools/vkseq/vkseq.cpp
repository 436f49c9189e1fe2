// vkseq: plays, copies and edits sequences through the sequencer on the connection VANECOM
// chooses.
//   vkseq play FILE [--mode 0-3] [--for S] [--seek T] [--stats] [--mtc N]
//              [--server-record BASE [--inputs-paths]]
//   vkseq record IN OUT --changes FILE [--from S] [--to S]
//                                (plays IN and makes the timed changes of FILE as it plays,
//                                recording from S to S; writes the merged take to OUT)
//   vkseq copy IN OUT            (a sequence, or a play list written relative to OUT)
//   vkseq edit IN OUT --time LO HI (--shift S | --delete)
// FILE is a sequence (.seq) or a play list (.spl). Messages a window would show in a box go to
// standard error as "caption: text".
#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "CritSecLock.h"
#include "EventListClock.h"
#include "LatenessSummary.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "MessageMeter.h"
#include "Sequence.h"
#include "SequenceText.h"
#include "ValueVisit.h"
#include <platform/CappedFile.h>

#include <QsaVaneNone.h>
#include <QsaVaneSelectInterface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: vkseq play FILE [--mode 0-3] [--for S] [--seek T] [--stats] [--mtc N]\n"
                 "                  [--server-record BASE [--inputs-paths]]\n"
                 "       vkseq record IN OUT --changes FILE [--from S] [--to S]\n"
                 "       vkseq copy IN OUT\n"
                 "       vkseq edit IN OUT --time LO HI (--shift S | --delete)\n");
}

// Collects loader messages and shows them under one caption when the load fails.
class Meter : public MessageMeter {
public:
    void Show(const char* caption) {
        for (const std::string& m : texts) std::fprintf(stderr, "%s: %s\n", caption, m.c_str());
        texts.clear();
    }
};

bool number(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end && end != text && !*end && std::isfinite(*out);
}

bool isPlaylist(const std::string& path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".spl") == 0;
}

volatile std::sig_atomic_t interrupted = 0;
void onSignal(int) {
    interrupted = 1;
}

int play(int argc, char** argv) {
    if (argc < 3) {
        usage();
        return 2;
    }
    const std::string file = argv[2];
    int mode = 0, mtc = -1;
    double seconds = -1, seek = 0;
    bool seeking = false, stats = false, inputsPaths = false;
    const char* recordBase = nullptr;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        double v = 0;
        if (a == "--stats") {
            stats = true;
        } else if (a == "--server-record" && i + 1 < argc && argv[i + 1][0]) {
            recordBase = argv[++i];
        } else if (a == "--inputs-paths") {
            inputsPaths = true;
        } else if (i + 1 < argc && number(argv[i + 1], &v) &&
                   (a == "--mode" || a == "--for" || a == "--seek" || a == "--mtc")) {
            ++i;
            if (a == "--mode") {
                if (v < 0 || v > 3 || v != int(v)) {
                    usage();
                    return 2;
                }
                mode = int(v);
            } else if (a == "--for") {
                if (!(v >= 0 && v <= SequenceTextLimits::kMaxTime)) {
                    usage();
                    return 2;
                }
                seconds = v;
            } else if (a == "--seek") {
                if (!(v >= 0 && v <= SequenceTextLimits::kMaxTime)) {
                    usage();
                    return 2;
                }
                seek = v;
                seeking = true;
            } else {
                if (v < 0 || v != int(v)) {
                    usage();
                    return 2;
                }
                mtc = int(v);
            }
        } else {
            usage();
            return 2;
        }
    }

    QsaVaneSelectInterface connection;
    QsaVaneUni* server = connection.Ptr();
    if (!server) {
        std::fprintf(stderr, "Error: no connection (VANECOM)\n");
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const bool list = isPlaylist(file);
    if ((inputsPaths && !recordBase) || (recordBase && list)) {
        usage();
        return 2;
    }
    int code = 0;
    MLEngine engine(server);
    {
        ML2Seq seq(&engine);
        Meter meter;
        // a server recording is prepared once its base is set, not when the file loads
        if (recordBase) seq.SetPreload(false);
        const bool loaded = list ? seq.LoadPlaylist(file.c_str(), &meter)
                                 : seq.LoadSequence(file.c_str(), -1, &meter);
        meter.Show(list ? "Load Playlist Failed" : "Load Sequence Failed");
        if (!loaded) {
            if (list)
                std::fprintf(stderr, "Load Playlist Failed: Load playlist: %s failed.\n",
                             file.c_str());
            else
                std::fprintf(stderr, "Load Sequence Failed: Load Failed on sequence: \n\t%s\n",
                             file.c_str());
            return 1;
        }
        if (recordBase) {
            Sequence* s = seq.CurrentSequence();
            seq.SetServerRecording(recordBase, inputsPaths);
            const bool prepared = s && s->LoadWavefiles(&meter);
            meter.Show("Server Recording Failed");
            if (!prepared) return 1;
        }
        seq.SetPlayMode(mode);
        if (seeking && !seq.Seek(seek)) std::fprintf(stderr, "Error: the seek was not taken\n");
        if (mtc >= 0) {
            if (!seq.OpenMidiTimeCode(mtc)) {
                std::fprintf(stderr, "Error: %s\n", seq.Clock()->TimeCodeIn().LastResult().c_str());
                return 1;
            }
        } else if (!seq.Play()) {
            std::fprintf(stderr, "Error: play was not taken\n");
        }
        std::printf("ready\n");
        std::fflush(stdout);
        const double limit = seconds >= 0 ? seconds : seq.GetEndTime() + 1.0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        bool started = false;
        while (!interrupted && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int state = seq.GetPlayState();
            started = started || state == Sequence::kPlay;
            // without a time limit, a sequence that stopped by itself ends the run
            if (seconds < 0 && mtc < 0 && started && state == Sequence::kStop) break;
        }
        seq.OpenMidiTimeCode(-1);
        if (stats) {
            // one measurement for all figures: each event's lateness on the wall clock
            Sequence* s = seq.CurrentSequence();
            const LatenessSummary late =
                LatenessSummary::Of(s ? s->Lateness() : std::vector<double>{});
            std::printf("events %zu\n", late.count);
            std::printf("lateness mean %.3f ms p99 %.3f ms max %.3f ms\n", late.mean * 1000,
                        late.p99 * 1000, late.max * 1000);
            std::printf("clock %.3f\n", s ? s->GetClockTime() : 0.0);
        }
        if (!seq.Stop()) code = 1;
        // the saves were held for the end time: whether the server made them shows only now
        std::string why;
        if (recordBase && seq.CurrentSequence() && !seq.CurrentSequence()->ServerTakeSaved(&why)) {
            std::fprintf(stderr, "Server Recording Failed: %s\n", why.c_str());
            code = 1;
        }
        // the server recording is over: its recorders and preloaded waves go
        if (recordBase && seq.CurrentSequence() && !seq.CurrentSequence()->ReleaseWavefiles())
            code = 1;
    }
    return code;
}

// The timed changes of a changes file (attribute lines, their time the clock time to make them
// at), in time order; false with the line for one that does not parse.
bool readChanges(const char* path, std::vector<AttributeValue>* out) {
    std::string text;
    const vkplatform::CappedRead got =
        vkplatform::ReadFileCapped(path, SequenceTextLimits::kMaxBytes, text);
    if (got != vkplatform::CappedRead::Ok) {
        std::fprintf(
            stderr, "Error: %s\n",
            vkplatform::CappedReadMessage(got, path, SequenceTextLimits::kMaxBytes).c_str());
        return false;
    }
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        AttributeValue v(-1, -1);
        std::istringstream text(line);
        v.Read(text, nullptr);
        const bool inRange = v.attribute == -1 || (v.object >= 0 && v.object <= 16 && v.time >= 0 &&
                                                   v.time <= SequenceTextLimits::kMaxTime);
        if (text.fail() || text.bad() || !inRange) {
            std::fprintf(stderr, "Error: %s line %d: \"%s\"\n", path, n + 1, line.c_str());
            return false;
        }
        if (v.attribute != -1) out->push_back(v);
    }
    std::stable_sort(
        out->begin(), out->end(),
        [](const AttributeValue& a, const AttributeValue& b) { return a.time < b.time; });
    return true;
}

// Makes a change through the facade, as a dialog would.
void makeChange(ML2Seq& seq, const AttributeValue& v) {
    const float* f = v.floats.data();
    const size_t n = v.floats.size();
    const Overloaded visit{
        [&](TextValue) {
            seq.SetString(v.object, v.attribute, v.text.c_str(), int(v.text.size()) + 1);
        },
        [&]<int N>(FloatValues<N> kind) {
            if (n >= N) SetFloats(kind, seq, f, v.object, v.attribute);
        },
        [&](IntValue) { seq.SetInt(v.object, v.attribute, v.intValue); },
        [&](ControlValue) { seq.Control(v.object, v.attribute); },
        [](auto) {},
    };
    VisitValueType(AttributeValueType(v.attribute), visit);
}

int record(int argc, char** argv) {
    if (argc < 4) {
        usage();
        return 2;
    }
    const char* changesPath = nullptr;
    double from = 0, to = -1;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--changes" && i + 1 < argc) {
            changesPath = argv[++i];
        } else if ((a == "--from" || a == "--to") && i + 1 < argc &&
                   number(argv[i + 1], a == "--from" ? &from : &to)) {
            ++i;
        } else {
            usage();
            return 2;
        }
    }
    if (!changesPath || from < 0 || (to >= 0 && to < from)) {
        usage();
        return 2;
    }
    std::vector<AttributeValue> changes;
    if (!readChanges(changesPath, &changes)) return 1;

    QsaVaneSelectInterface connection;
    QsaVaneUni* server = connection.Ptr();
    if (!server) {
        std::fprintf(stderr, "Error: no connection (VANECOM)\n");
        return 1;
    }
    MLEngine engine(server);
    ML2Seq seq(&engine);
    Meter meter;
    const bool loaded = seq.LoadSequence(argv[2], -1, &meter);
    meter.Show("Load Sequence Failed");
    if (!loaded) return 1;
    if (to < 0) to = seq.GetEndTime();
    // the sources the changes touch are the recorded ones
    for (const AttributeValue& c : changes)
        if (c.object >= 0 && c.object < 16 && AttributeObjectClass(c.attribute) == kClassSource)
            seq.SetRecordFlag(unsigned(c.object), true);
    if (!seq.Play()) {
        std::fprintf(stderr, "Error: play was not taken\n");
        return 1;
    }
    auto waitFor = [&](double t) {
        while (!interrupted && seq.GetClockTime() < t)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // changes before the take are live only; the take starts from the scene they leave
    size_t next = 0;
    for (; next < changes.size() && changes[next].time < from; ++next) {
        waitFor(changes[next].time);
        makeChange(seq, changes[next]);
    }
    waitFor(from);
    if (!seq.SetRecording(true)) {
        std::fprintf(stderr, "Error: recording did not start\n");
        seq.Stop();
        return 1;
    }
    for (; next < changes.size() && changes[next].time <= to; ++next) {
        waitFor(changes[next].time);
        makeChange(seq, changes[next]);
    }
    waitFor(to);
    const bool stopped = seq.SetRecording(false);
    seq.Stop();
    if (!stopped) {
        std::fprintf(stderr, "Error: the take was not merged\n");
        return 1;
    }
    if (!seq.SaveSequence(argv[3])) {
        std::fprintf(stderr, "Error: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

// Copy and edit need no server: the null connection answers every call with its failure.
int rewrite(int argc, char** argv, bool edit) {
    if (argc < 4) {
        usage();
        return 2;
    }
    double lo = 0, hi = 0, shift = 0;
    bool haveTime = false, doShift = false, doDelete = false;
    for (int i = 4; edit && i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--time" && i + 2 < argc && number(argv[i + 1], &lo) && number(argv[i + 2], &hi)) {
            haveTime = true;
            i += 2;
        } else if (a == "--shift" && i + 1 < argc && number(argv[i + 1], &shift)) {
            doShift = true;
            ++i;
        } else if (a == "--delete") {
            doDelete = true;
        } else {
            usage();
            return 2;
        }
    }
    if ((edit && (!haveTime || doShift == doDelete)) || (!edit && argc != 4)) {
        usage();
        return 2;
    }
    QsaVaneNone none;
    MLEngine engine(&none);
    ML2Seq seq(&engine);
    seq.SetPreload(false);
    Meter meter;
    if (!edit && isPlaylist(argv[2])) {
        const bool loaded = seq.LoadPlaylist(argv[2], &meter);
        meter.Show("Load Playlist Failed");
        if (!loaded) return 1;
        if (!seq.SavePlaylist(argv[3])) {
            std::fprintf(stderr, "Error: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    const bool loaded = seq.LoadSequence(argv[2], -1, &meter);
    meter.Show("Load Sequence Failed");
    if (!loaded) return 1;
    if (edit) {
        seq.SelectByTime(true, lo, hi, true);
        if (doDelete) seq.DeleteSelected();
        if (doShift && !seq.ShiftSelected(shift)) {
            std::fprintf(stderr, "Error: the shift takes an event outside 0 to %g seconds\n",
                         SequenceTextLimits::kMaxTime);
            return 1;
        }
    }
    if (!seq.SaveSequence(argv[3])) {
        std::fprintf(stderr, "Error: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    const std::string what = argv[1];
    if (what == "play") return play(argc, argv);
    if (what == "record") return record(argc, argv);
    if (what == "copy") return rewrite(argc, argv, false);
    if (what == "edit") return rewrite(argc, argv, true);
    usage();
    return 2;
}
