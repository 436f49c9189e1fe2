// The cost of starting an overdub: the recorder pauses the playing sequence, takes the scene's
// state, pauses again and seeks the sequence to its own clock time, takes the state the sequence
// gives there and merges the two. Measured against a bare seek of the same playing sequence to
// the same time, alternately in the same run, against vkrenderd. Prints
//   median recorder start / median bare seek                              goal <= 2
// Runs in a private network namespace.
#include "AttributeValue.h"
#include "BackgroundProcess.h"
#include "BenchTools.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "ProcessRunner.h"
#include "Sequence.h"

#include <QsaVaneSelectInterface.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSources = 4;
constexpr int kRounds = 40;
constexpr double kInto = 0.3; // seconds of play before each measurement

// Four sources walking for a minute, each placed every 50 ms.
std::vector<AttributeValue*> walk() {
    std::vector<AttributeValue*> events;
    events.push_back(new AttributeValue(129, 16, 0)); // NumListeners
    events.back()->intValue = 1;
    events.push_back(new AttributeValue(130, 16, 0)); // NumSources
    events.back()->intValue = kSources;
    for (int k = 0; k < 1200; ++k)
        for (int s = 0; s < kSources; ++s) {
            events.push_back(new AttributeValue(387, s, k * 0.05)); // SrcLocation
            events.back()->SetVector(float(k % 40) * 0.1f, float(s + 1), 0);
        }
    return events;
}

double median(std::vector<double> v) {
    return bench::percentile(v, 0.5);
}

} // namespace

int main() {
    if (!vktest::EnterPrivateNetwork()) return 1;
    char templ[] = "/tmp/bench-recorder-XXXXXX";
    const std::string dir = ::mkdtemp(templ);
    vktest::BackgroundProcess server(
        {vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--store", dir + "/store"});
    if (!server.WaitForOutput("listening")) {
        std::fprintf(stderr, "recorder_start: vkrenderd did not start\n");
        return 1;
    }
    QsaVaneSelectInterface tcp(QsaVaneSelectInterface::TCP, "127.0.0.1", 1);
    MLEngine engine(tcp.Ptr());
    std::vector<double> starts, seeks;
    {
        ML2Seq seq(&engine);
        seq.SetMessageSink(
            [](const char* c, const char* t) { std::fprintf(stderr, "%s: %s\n", c, t); });
        std::vector<AttributeValue*> events = walk();
        Sequence* s = seq.CurrentSequence();
        s->MergeEvents(events);
        for (AttributeValue* e : events) delete e;
        for (int i = 0; i < kSources; ++i) seq.SetRecordFlag(unsigned(i), true);
        auto playInto = [&] {
            if (!seq.Play()) return false;
            while (seq.GetClockTime() < kInto) bench::nap(1000000);
            return true;
        };
        for (int round = 0; round < kRounds; ++round) {
            if (!playInto()) {
                std::fprintf(stderr, "recorder_start: play was not taken\n");
                return 1;
            }
            double t0 = bench::now();
            const bool started = seq.SetRecording(true);
            double t1 = bench::now();
            if (!started) {
                std::fprintf(stderr, "recorder_start: recording did not start\n");
                return 1;
            }
            starts.push_back(t1 - t0);
            seq.SetRecording(false); // merges the take and stops the sequence
            seq.Stop();

            if (!playInto()) return 1;
            const double at = s->GetClockTime();
            t0 = bench::now();
            const bool sought = s->PostCommand(Sequence::kSeek, at, -1);
            t1 = bench::now();
            if (!sought) {
                std::fprintf(stderr, "recorder_start: the seek was not taken\n");
                return 1;
            }
            seeks.push_back(t1 - t0);
            seq.Stop();
        }
    }
    const double start = median(starts), seek = median(seeks);
    std::printf("rounds %d; recorder start median %.3f ms (p90 %.3f); bare seek median %.3f ms "
                "(p90 %.3f)\n",
                kRounds, start * 1e3, bench::percentile(starts, 0.9) * 1e3, seek * 1e3,
                bench::percentile(seeks, 0.9) * 1e3);
    std::printf("recorder start / bare seek: %.3f (goal <= 2)\n", start / seek);
    return 0;
}
