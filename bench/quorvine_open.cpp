// Opening a large source list file in Quorvine's main window (on the model backend): reading,
// the document and the list view's rows. Prints seconds per size; the time per row should stay
// flat as the file grows.
#include "BenchTools.h"
#include "MainFrame.h"
#include "ModelBackend.h"
#include "QsaVaneSelectInterface.h"
#include "QuorvineApp.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
    char dir[] = "/tmp/vkquorvine-bench-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    ::setenv("VK_CONFIG_ROOT", dir, 1);
    QsaVaneSelectInterface select;
    for (int rows : {5000, 20000, 60000}) {
        const std::string path = std::string(dir) + "/s" + std::to_string(rows) + ".spr";
        {
            std::ofstream out(path, std::ios::binary);
            out << "METERS\r\nSPHERICAL\r\n";
            for (int i = 0; i < rows; ++i)
                out << "w" << i << ".wav " << (i % 360) << " 0 2 -3 0 label " << i << "\r\n";
        }
        vkui::UiDriver ui;
        quorvine::CQuorvineApp app(select);
        quorvine::CMainFrame frame(app);
        if (!frame.Create()) return 1;
        const double start = bench::now();
        const bool opened = frame.OpenDocument(path);
        const double took = bench::now() - start;
        std::printf("%6d rows: %s %.3f s, %.2f us per row\n", rows, opened ? "opened" : "FAILED",
                    took, took * 1e6 / rows);
        frame.DestroyWindow();
        std::remove(path.c_str());
    }
    ::rmdir(dir);
    return 0;
}
