// What the plots say and where their axes end, without drawing: the
// volcano's axis title and legend, the height at which its axis starts to
// be cut, and the libraries' names taken from paths.
#include "front/plot/library_label.h"
#include "front/plot/ma_plot.h"
#include "front/plot/volcano_plot.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

struct volcano_items {
    std::vector<double> fc, lp;
    std::vector<uint8_t> kinds;
    volcano_input in;
    volcano_items(std::vector<double> log2_fold_change, std::vector<double> log10_p)
        : fc(std::move(log2_fold_change)), lp(std::move(log10_p)), kinds(fc.size(), KIND_NONE) {
        in.log2_fold_change = fc.data();
        in.log10_p = lp.data();
        in.n = fc.size();
        in.kind = kinds.data();
    }
};

// log2_fold_change is log2(y'/n2) - log2(x'/n1): library 2 over library 1.
// The p-value of the dashed line is written to three digits.
TEST(PlotTexts, VolcanoAxisAndLegend) {
    volcano_items v({1, -1}, {-2, -0.5});
    v.in.names[0] = "ctrl";
    v.in.names[1] = "treat";
    v.in.call_rule = "q-value <= 0.05";
    v.in.threshold_p = 0.012345;
    const plot_picture p = volcano_picture(v.in);
    EXPECT_EQ(p.axes.x_label, "log2 fold change (treat / ctrl)");
    EXPECT_EQ(p.axes.y_label, "-log10 p-value (two-sided)");
    const std::vector<std::string> legend = volcano_legend_lines(v.in);
    const std::vector<std::string> expected = {"up in treat: 0", "down in treat: 0", "not called: 2",
                                               "called: q-value <= 0.05",
                                               "p-value 0.0123: where calls begin"};
    EXPECT_EQ(legend, expected);
}

// The axis is cut only where the top item lies beyond twice VOLCANO_CAP
// times the bulk (here 1: 100 items at -log10 p = 1, no dashed line):
// at 3.9 it is drawn whole (to 5% above it), at 4.1 the axis stops at
// VOLCANO_CAP and the item sits at the top edge.
TEST(PlotTexts, VolcanoCutOnlyFarAboveTheBulk) {
    for (const double top : {3.9, 4.1}) {
        std::vector<double> fc(101, 0.5), lp(100, -1.0);
        lp.push_back(-top);
        volcano_items v(fc, lp);
        const plot_picture p = volcano_picture(v.in);
        const bool cut = top > 2 * VOLCANO_CAP;
        EXPECT_DOUBLE_EQ(p.frame.y_max, cut ? VOLCANO_CAP : top * 1.05) << top;
        EXPECT_EQ(p.items.marker[100], cut ? MARK_TRIANGLE_UP : MARK_CIRCLE) << top;
        EXPECT_EQ(p.axes.note.empty(), !cut) << top;
    }
}

// A path as featureCounts heads a column: its file name without .bam,
// .sam or .cram, where that leaves a name.
TEST(PlotTexts, LibraryLabelsOfPaths) {
    const struct {
        const char *name, *label;
    } cases[] = {
        {"/data/aligned/sample_1.bam", "sample_1"},
        {"ctrl.sam", "ctrl"},
        {"run/treat.cram", "treat"},
        {"treat.bam.bai", "treat.bam.bai"},
        {".bam", ".bam"},
        {"/data/.cram", ".cram"},
        {"counts/", "counts/"},
        {"WT+dox", "WT+dox"},
    };
    for (const auto &c : cases) EXPECT_EQ(library_label(c.name), c.label) << c.name;
}

// Two -join files of one name (ctrl/counts.txt, treat/counts.txt) do not
// tell the libraries apart: the plot calls them library 1 and library 2, as
// its SVG title (the title and the subtitle) shows.
TEST(PlotTexts, FilesOfOneNameNameTheLibrariesByNumber) {
    char tmpl[] = "/tmp/quorvel-plot-texts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    for (const char *library : {"ctrl", "treat"}) {
        ASSERT_EQ(mkdir((dir + "/" + library).c_str(), 0700), 0);
        std::ofstream(dir + "/" + library + "/counts.txt")
            << (library[0] == 'c' ? "g1\t5\ng2\t7\n" : "g1\t6\ng2\t9\n");
    }
    const std::string a = dir + "/ctrl/counts.txt", b = dir + "/treat/counts.txt", svg = dir + "/v.svg";
    const process_result r = run_process(QUORVEL_TABLE_BINARY, {"-join", a, b, "-volcano", svg});
    if (r.status == 1 && r.err.find("plots are not available") != std::string::npos) {
        run_process("/bin/rm", {"-rf", dir});
        GTEST_SKIP() << "this build draws no plots";
    }
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("<title>"), end = text.find("</title>");
    ASSERT_LT(at, end) << text.substr(0, 400);
    EXPECT_EQ(text.substr(at + 7, end - at - 7),
              "Volcano plot of " + a + ", " + b +
                  " library sizes library 1: n1 = 12, library 2: n2 = 15 (column totals)");
    EXPECT_EQ(run_process("/bin/rm", {"-rf", dir}).status, 0);
}

}  // namespace
