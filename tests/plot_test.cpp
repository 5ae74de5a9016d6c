// The MA plot: a constructed table whose items sit at known A and M,
// drawn and read back pixel by pixel; the SVG and PDF forms; and -plot's
// refusals, which leave nothing behind.
#include "front/plot/ma_plot.h"
#include "front/plot/volcano_plot.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_process.h"
#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"
#include "lib/stats/table_stats.h"

#ifdef QUORVEL_HAVE_CAIRO
#include <cairo.h>

using namespace quorvel;
using namespace quorvel::detail;
#endif

namespace {

// The rows of the table tool's output after its header, split at tabs.
std::vector<std::vector<std::string>> table_rows(const std::string &out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) rows.back().push_back(cell);
    }
    return rows;
}

class Plot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!plot_available()) GTEST_SKIP() << "this build draws no plots (no cairo)";
        char tmpl[] = "/tmp/quorvel-plot-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (!dir_.empty()) run_process("/bin/rm", {"-rf", dir_});
    }
    std::string files() { return run_process("/bin/ls", {"-A", dir_}).out; }
    std::string dir_;
};

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Sizes of a million each: counts are counts per million, so A = log2 of
// (x + y) / 2 and M = log2(y / x). At -sig 0.01 the calls are the table
// statistics' own; the items lie well apart.
struct constructed {
    std::vector<int32_t> x{400, 100, 2000, 30, 300, 1000, 50, 120, 0, 40};
    std::vector<int32_t> y{100, 400, 500, 120, 310, 980, 52, 400, 30, 0};
    std::vector<uint8_t> kinds;
    plot_input in;
    constructed() {
        table_options params;
        params.n1 = params.n2 = 1000000;
        params.interval = true;
        params.significance = 0.01;
        table_result r;
        compute_table(x.data(), y.data(), x.size(), params, &r);
        for (change c : r.calls)
            kinds.push_back(c == change::up ? KIND_UP : c == change::down ? KIND_DOWN : KIND_NONE);
        in.x = x.data();
        in.y = y.data();
        in.n = x.size();
        in.kind = kinds.data();
        in.with_calls = true;
        in.n1 = in.n2 = 1000000;
        in.style.title = "MA plot of constructed.tsv";
        in.style.subtitle = "library sizes n1 = 1000000, n2 = 1000000 (from -diff); significance 0.01";
        in.boundary_level = "0.01";
        for (int32_t v = 0; v <= 2000; v = std::max(v + 1, static_cast<int32_t>(v * 1.02))) {
            const scan_result s = interval_scan(v, 0.01, 0.5, extended_tails);
            in.boundary.push_back(boundary_point{v, s.lower, s.upper});
        }
    }
};

#ifdef QUORVEL_HAVE_CAIRO
// A PNG read back; at() takes points (a plot's frame), at 300 dots an inch.
struct png {
    cairo_surface_t *s;
    double scale = 300.0 / 72;
    explicit png(const std::string &path) : s(cairo_image_surface_create_from_png(path.c_str())) {}
    ~png() { cairo_surface_destroy(s); }
    uint32_t at(double px, double py) const {
        const unsigned char *d = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        uint32_t v;
        std::memcpy(&v, d + static_cast<int>(py * scale) * stride + 4 * static_cast<int>(px * scale), 4);
        return v & 0xffffff;
    }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
};
#endif

// Each item has its kind's colour at its place; the legend counts them;
// along each item's column of pixels the boundary curves lie on the right
// side of it: below an up item, above a down item, around a none item.
TEST_F(Plot, ItemsLegendAndBoundariesInThePixels) {
#ifdef QUORVEL_HAVE_CAIRO
    const constructed c;
    const std::string path = dir_ + "/plot.png";
    std::string error;
    ASSERT_TRUE(draw_ma_plot(c.in, path.c_str(), PLOT_PNG, &error)) << error;
    const png image(path);
    ASSERT_EQ(cairo_surface_status(image.s), CAIRO_STATUS_SUCCESS);
    const plot_frame f = frame_of(c.in);
    EXPECT_EQ(legend_lines(c.in),
              (std::vector<std::string>{"up in library 2: 4", "down in library 2: 3", "not called: 3",
                                        "boundary of significance at 0.01"}));
    // each row's swatch, 7 pt square, its base 1 pt below the text's, rows 11 pt apart
    for (size_t k = 0; k < 3; k++) {
        const plot_kind kind = k == 0 ? KIND_UP : k == 1 ? KIND_DOWN : KIND_NONE;
        EXPECT_EQ(image.at(f.legend_left + 3.5, f.legend_top + 11.0 * k - 2.5), kind_colour(kind));
    }
    for (size_t i = 0; i < c.x.size(); i++) {
        double a, m;
        item_am(c.x[i], c.y[i], c.in.n1, c.in.n2, &a, &m);
        if (c.x[i] && c.y[i]) {
            EXPECT_NEAR(a, std::log2((c.x[i] + c.y[i]) / 2.0), 1e-12);
            EXPECT_NEAR(m, std::log2(static_cast<double>(c.y[i]) / c.x[i]), 1e-12);
        }
        const double px = f.px(a), py = f.py(m);
        SCOPED_TRACE("item " + std::to_string(c.x[i]) + " " + std::to_string(c.y[i]));
        EXPECT_EQ(image.at(px, py), kind_colour(static_cast<plot_kind>(c.kinds[i])));
        // the curves' pixels in this column, above (smaller y) or below the item
        int upper_above = 0, upper_below = 0, lower_above = 0, lower_below = 0;
        for (double row = f.top + 1; row < f.bottom - 1; row++) {
            const uint32_t v = image.at(px, row);
            if (v == UPPER_CURVE_COLOUR) (row < py - 4 ? upper_above : row > py + 4 ? upper_below : upper_above) += 1;
            if (v == LOWER_CURVE_COLOUR) (row < py - 4 ? lower_above : row > py + 4 ? lower_below : lower_below) += 1;
        }
        if (c.kinds[i] == KIND_UP) {
            EXPECT_GT(upper_below, 0);
            EXPECT_EQ(upper_above, 0);
        } else if (c.kinds[i] == KIND_DOWN) {
            EXPECT_GT(lower_above, 0);
            EXPECT_EQ(lower_below, 0);
        } else {
            EXPECT_GT(upper_above, 0);
            EXPECT_EQ(upper_below, 0);
            if (c.y[i] > 0) {
                EXPECT_GT(lower_below, 0);
                EXPECT_EQ(lower_above, 0);
            }
        }
    }
#endif
}

std::string utf16_hex_to_ascii(const std::string &hex) {
    std::string out;
    for (size_t i = 4; i + 4 <= hex.size(); i += 4)  // after the FEFF mark
        out += static_cast<char>(std::stoi(hex.substr(i, 4), nullptr, 16));
    return out;
}

// SVG and PDF: well formed, one page, and they carry the title.
TEST_F(Plot, SvgAndPdfCarryTheTitle) {
    const constructed c;
    const std::string title = c.in.style.title + " " + c.in.style.subtitle;
    const std::string svg = dir_ + "/plot.svg", pdf = dir_ + "/plot.pdf";
    std::string error;
    ASSERT_TRUE(draw_ma_plot(c.in, svg.c_str(), PLOT_SVG, &error)) << error;
    ASSERT_TRUE(draw_ma_plot(c.in, pdf.c_str(), PLOT_PDF, &error)) << error;
    const process_result parsed = run_process(
        "/usr/bin/python3",
        {"-c", "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
               "print(r.find('{http://www.w3.org/2000/svg}title').text)",
         svg});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_EQ(parsed.out, title + "\n");
    const std::string p = slurp(pdf);
    EXPECT_EQ(p.rfind("%PDF-", 0), 0u);
    size_t pages = 0;
    for (size_t at = 0; (at = p.find("/Type /Page", at)) != std::string::npos; at++)
        pages += p.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1u);
    const size_t t = p.find("/Title <");
    ASSERT_NE(t, std::string::npos);
    EXPECT_EQ(utf16_hex_to_ascii(p.substr(t + 8, p.find('>', t) - t - 8)), title);
}

// File names are bytes: in the title, what is not valid UTF-8 or is a
// control character shows as U+FFFD; the SVG stays well formed and the PNG
// is drawn.
TEST_F(Plot, TitleFromAnyBytes) {
    constructed c;
    c.in.style.title = "MA plot of a\xff" "b\x01" "c\xC3\xA9" "d\xED\xA0\x80" "e\xC0\xAF" "f\xF0\x9F\x98\x80.tsv";
    const std::string shown = "MA plot of a\uFFFDb\uFFFDc\u00E9d\uFFFD\uFFFD\uFFFDe\uFFFD\uFFFDf\U0001F600.tsv";
    const std::string svg = dir_ + "/plot.svg", png = dir_ + "/plot.png";
    std::string error;
    ASSERT_TRUE(draw_ma_plot(c.in, svg.c_str(), PLOT_SVG, &error)) << error;
    EXPECT_TRUE(draw_ma_plot(c.in, png.c_str(), PLOT_PNG, &error)) << error;
    const process_result parsed = run_process(
        "/usr/bin/python3",
        {"-c", "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
               "sys.stdout.buffer.write(r.find('{http://www.w3.org/2000/svg}title').text.encode())",
         svg});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_EQ(parsed.out, shown + " " + c.in.style.subtitle);
}

// Bad names and unwritable paths: a message, status 1, no table, and no
// file left behind, also when the run fails after the plot was begun.
TEST_F(Plot, RefusalsLeaveNothingBehind) {
    const std::string input = "a\t10\t2\nb\t5\t12\n";
    struct refusal {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-plot", dir_ + "/plot.jpg"},
         "quorvel-table: -plot " + dir_ + "/plot.jpg: the plot's format follows the file's name: "
         ".png, .svg or .pdf\n"},
        {{"-plot", dir_ + "/missing/plot.png"},
         "quorvel-table: -plot " + dir_ + "/missing/plot.png: cannot write: No such file or "
         "directory\n"},
        {{"-plot", dir_ + "/plot.png", "-volcano", dir_ + "/missing/v.png"},
         "quorvel-table: -volcano " + dir_ + "/missing/v.png: cannot write: No such file or "
         "directory\n"},
        {{"-plot", dir_ + "/same.png", "-volcano", dir_ + "/same.png"},
         "quorvel-table: -volcano " + dir_ + "/same.png: -plot draws into this file too\n"},
        // the table would be renamed over by the plot
        {{"-plot", dir_ + "/same.png", "-o", dir_ + "/./same.png"},
         "quorvel-table: -o " + dir_ + "/./same.png: -plot draws into this file too\n"},
        {{"-plot", dir_ + "/plot.svg", "-sig", "1.5"},
         "quorvel-table: -sig 1.5: the significance must be a number greater than 0 and less "
         "than 1\n"},
    };
    for (const refusal &c : cases) {
        const process_result r = run_process(QUORVEL_TABLE_BINARY, c.args, 60, input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(files(), "");
    }
    // and a run that succeeds leaves the plot, readable like any new file
    const process_result ok =
        run_process(QUORVEL_TABLE_BINARY, {"-sig", "0.05", "-plot", dir_ + "/plot.pdf"}, 60, input);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(files(), "plot.pdf\n");
    EXPECT_EQ(access((dir_ + "/plot.pdf").c_str(), R_OK), 0);
}

// -plot never replaces what it must not: a directory, an input, the file
// standard output goes to; a destination that is a symbolic link is written
// through it. Each refusal comes before any output.
TEST_F(Plot, DestinationsItMustNotReplace) {
    const std::string input = "a\t10\t2\nb\t5\t12\n";
    const std::string table_png = dir_ + "/in.png", folder = dir_ + "/folder.png";
    { std::ofstream(table_png) << input; }
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const process_result into_folder = run_process(QUORVEL_TABLE_BINARY, {"-plot", folder}, 60, input);
    EXPECT_EQ(into_folder.status, 1);
    EXPECT_EQ(into_folder.out, "");
    EXPECT_EQ(into_folder.err, "quorvel-table: -plot " + folder + ": it is a directory\n");
    const process_result over_input = run_process(QUORVEL_TABLE_BINARY, {"-plot", table_png, table_png});
    EXPECT_EQ(over_input.status, 1);
    EXPECT_EQ(over_input.out, "");
    EXPECT_EQ(over_input.err, "quorvel-table: -plot " + table_png + ": it is an input file (" +
                                  table_png + "), which the plot would replace\n");
    EXPECT_EQ(slurp(table_png), input);
    const std::string out_png = dir_ + "/out.png";
    const process_result over_stdout = run_process(
        "/bin/sh", {"-c", std::string(QUORVEL_TABLE_BINARY) + " -plot " + out_png + " " + table_png + " > " + out_png});
    EXPECT_EQ(over_stdout.status, 1);
    EXPECT_EQ(over_stdout.err, "quorvel-table: -plot " + out_png + ": standard output goes to this "
                               "file, which the plot would replace\n");
    EXPECT_EQ(files(), "folder.png\nin.png\nout.png\n");
    // Through a link, and through a dangling one: the links stay links.
    ASSERT_EQ(symlink("real.png", (dir_ + "/link.png").c_str()), 0);
    ASSERT_EQ(symlink("new.png", (dir_ + "/dangling.png").c_str()), 0);
    { std::ofstream(dir_ + "/real.png") << "old"; }
    for (const char *name : {"/link.png", "/dangling.png"}) {
        const process_result r = run_process(QUORVEL_TABLE_BINARY, {"-plot", dir_ + name, table_png});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    struct stat st;
    ASSERT_EQ(lstat((dir_ + "/link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dir_ + "/dangling.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(dir_ + "/real.png").substr(1, 3), "PNG");
    EXPECT_EQ(slurp(dir_ + "/new.png").substr(1, 3), "PNG");
}

// A run ended by a signal removes its temporary plot, then dies of that
// signal. The table tool waits on standard input (a pipe kept open) once it
// has made the temporary, so the signal arrives then.
TEST_F(Plot, SignalsRemoveTheTemporary) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        const std::string plot = dir_ + "/plot.png";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(in[0], 0);
            close(in[0]);
            close(in[1]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execl(QUORVEL_TABLE_BINARY, QUORVEL_TABLE_BINARY, "-plot", plot.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        for (int tries = 0; tries < 500 && files().empty(); tries++) usleep(10000);
        EXPECT_EQ(files().substr(0, 9), "plot.png.") << "signal " << sig;
        kill(pid, sig);
        int wstatus = 0;
        ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
        close(in[1]);
        EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << "signal " << sig;
        EXPECT_EQ(files(), "") << "signal " << sig;
    }
    // SIGPIPE: a reader that stops after one line, long before the table
    // ends (with SIGPIPE's default action, which the test runner may ignore).
    std::string big = "id\tx\ty\n";
    for (int i = 0; i < 100000; i++) big += "g" + std::to_string(i) + "\t" + std::to_string(i % 97) + "\t7\n";
    const std::string table_file = dir_ + "/big.tsv";
    { std::ofstream(table_file) << big; }
    const process_result r = run_process(
        "/bin/bash", {"-c", "env --default-signal=PIPE " + std::string(QUORVEL_TABLE_BINARY) + " -plot " + dir_ + "/p.png " + table_file +
                                " 2>/dev/null | head -1 >/dev/null; echo ${PIPESTATUS[0]}"});
    EXPECT_EQ(r.out, std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_EQ(files(), "big.tsv\n");
}

#ifdef QUORVEL_HAVE_CAIRO
// Where the ink of a marker lies in the rows around (px, py): its centroid
// against its first and last inked rows; pixels as light as the grid
// lines (0xe6) are not ink.
struct ink_rows {
    double top = -1, bottom = -1, centroid = 0;
};
ink_rows ink_around(const png &image, double px, double py) {
    ink_rows k;
    double total = 0;
    for (double row = py - 8; row <= py + 8; row += 1 / image.scale) {
        long sum = 0;
        for (double col = px - 6; col <= px + 6; col += 1 / image.scale) {
            const long dark = 255 - static_cast<long>(image.at(col, row) >> 16);
            if (dark > 40) sum += dark;
        }
        if (sum == 0) continue;
        if (k.top < 0) k.top = row;
        k.bottom = row;
        k.centroid += row * sum;
        total += sum;
    }
    if (total > 0) k.centroid /= total;
    return k;
}

// Items of one kind, all at the size of a million counts each.
struct items {
    std::vector<int32_t> x, y;
    std::vector<uint8_t> kinds;
    plot_input in;
    items(std::vector<int32_t> xs, std::vector<int32_t> ys) : x(std::move(xs)), y(std::move(ys)) {
        kinds.assign(x.size(), KIND_NONE);
        in.x = x.data();
        in.y = y.data();
        in.n = x.size();
        in.kind = kinds.data();
        in.n1 = in.n2 = 1000000;
        in.style.title = "MA plot";
        in.style.subtitle = "items";
    }
};
#endif

// The M range is symmetric and covers the largest |M|, of either sign:
// 1000 and 10 have M = log2(1/100) = -6.64 and A = log2(505) = 8.98.
TEST_F(Plot, RangesCoverNegativeFoldChanges) {
#ifdef QUORVEL_HAVE_CAIRO
    const items c({1000, 1000}, {10, 10});
    const plot_frame f = frame_of(c.in);
    EXPECT_EQ(f.y_min, -7.5);
    EXPECT_EQ(f.y_max, 7.5);
    EXPECT_EQ(f.x_min, 7.5);
    EXPECT_EQ(f.x_max, 9.5);
#endif
}

// Beyond DENSITY_ITEMS items a kind is a cloud: its densest bin is drawn
// opaque in its colour darkened to 0.45, 0x9a * 0.45 = 69.3: 0x45.
TEST_F(Plot, DensityCloudsAreDrawn) {
#ifdef QUORVEL_HAVE_CAIRO
    const items c(std::vector<int32_t>(DENSITY_ITEMS + 1000, 100),
                  std::vector<int32_t>(DENSITY_ITEMS + 1000, 100));
    const std::string path = dir_ + "/cloud.png";
    std::string error;
    ASSERT_TRUE(draw_ma_plot(c.in, path.c_str(), PLOT_PNG, &error)) << error;
    const png image(path);
    const plot_frame f = frame_of(c.in);
    EXPECT_EQ(image.at(f.px(std::log2(100.0)), f.py(0)), 0x454545u);
#endif
}

// Triangles for zero counts: pointing up for x = 0, down for y = 0.
TEST_F(Plot, ZeroCountsPointTheirWay) {
#ifdef QUORVEL_HAVE_CAIRO
    const items c({0, 40, 100}, {30, 0, 100});
    const std::string path = dir_ + "/zeros.png";
    std::string error;
    ASSERT_TRUE(draw_ma_plot(c.in, path.c_str(), PLOT_PNG, &error)) << error;
    const png image(path);
    const plot_frame f = frame_of(c.in);
    for (int i = 0; i < 2; i++) {
        double a, m;
        item_am(c.x[i], c.y[i], c.in.n1, c.in.n2, &a, &m);
        const double px = f.px(a), py = f.py(m);
        const ink_rows k = ink_around(image, px, py);
        SCOPED_TRACE(i == 0 ? "x = 0" : "y = 0");
        ASSERT_GT(k.bottom - k.top, 3);  // points: a triangle 4.4 pt high
        // a triangle's centroid lies a third of its height from its base
        if (i == 0) {
            EXPECT_GT(k.centroid - k.top, k.bottom - k.centroid);
        } else {
            EXPECT_LT(k.centroid - k.top, k.bottom - k.centroid);
        }
    }
#endif
}

// Each boundary runs strictly between the counts it parts: the upper one
// between upper and upper + 1 (the first count called up), the lower one
// between lower (the last called down) and lower + 1, at each x of its
// grid, where its pixels are. Bounds x = 4 and 8 with upper = 7 and 15,
// lower = 2 and 4; M by hand: log2(7/4) = 0.807 < upper's M < log2(8/4) = 1.
TEST_F(Plot, BoundaryCurvesBetweenTheirCounts) {
#ifdef QUORVEL_HAVE_CAIRO
    items c({2, 100}, {2, 100});
    c.in.with_calls = true;
    c.in.boundary = {boundary_point{4, 2, 7}, boundary_point{8, 4, 15}};
    const plot_picture p = ma_picture(c.in);
    ASSERT_EQ(p.lines.size(), 2u);
    const double m_by_hand[2][2][2] = {{{std::log2(7 / 4.0), 1}, {std::log2(15 / 8.0), 1}},
                                       {{-1, std::log2(3 / 4.0)}, {-1, std::log2(5 / 8.0)}}};
    const std::string path = dir_ + "/curves.png";
    std::string error;
    ASSERT_TRUE(draw_ma_plot(c.in, path.c_str(), PLOT_PNG, &error)) << error;
    const png image(path);
    const plot_frame &f = p.frame;
    for (int side = 0; side < 2; side++) {
        const plot_polyline &l = p.lines[side];
        EXPECT_EQ(l.colour, side == 0 ? UPPER_CURVE_COLOUR : LOWER_CURVE_COLOUR);
        ASSERT_EQ(l.y.size(), 2u);
        for (size_t k = 0; k < 2; k++) {
            SCOPED_TRACE("side " + std::to_string(side) + " vertex " + std::to_string(k));
            EXPECT_GT(l.y[k], m_by_hand[side][k][0] + 1e-3);
            EXPECT_LT(l.y[k], m_by_hand[side][k][1] - 1e-3);
            // A of x and a count between: x = 4 or 8 with y in (x * 2^lo, x * 2^hi)
            const double x = k == 0 ? 4 : 8, y = x * std::exp2(l.y[k]);
            EXPECT_NEAR(l.x[k], std::log2((x + y) / 2), 1e-12);
        }
        // drawn there: the curve's colour near the middle of the segment
        const double am = (l.x[0] + l.x[1]) / 2, mm = (l.y[0] + l.y[1]) / 2;
        int on = 0;
        for (double row = f.py(mm) - 2; row <= f.py(mm) + 2; row += 0.25)
            on += image.at(f.px(am), row) == l.colour;
        EXPECT_GT(on, 0) << "side " << side;
    }
#endif
}

// The MA plot's note names only what it draws: the triangles of zero
// counts where there are some, else nothing.
TEST_F(Plot, MaNoteOnlyForZeroCounts) {
    constructed c;
    EXPECT_EQ(ma_picture(c.in).axes.note, "a zero count drawn as 0.5 (triangles)");
    c.in.n = 8;  // the first eight items have no zero count
    EXPECT_EQ(ma_picture(c.in).axes.note, "");
}

// The boundaries are smooth where counts are low: from x = 1 to 64 (a
// vertex at each count) the upper line's M only falls and the lower's only
// rises, as the bounds of a ratio do as the counts grow. The counts
// themselves (upper + 1, lower) zigzag there.
TEST_F(Plot, BoundariesSmoothAtLowCounts) {
#ifdef QUORVEL_HAVE_CAIRO
    const constructed c;
    const plot_picture p = ma_picture(c.in);
    ASSERT_EQ(p.lines.size(), 2u);
    for (int side = 0; side < 2; side++) {
        const plot_polyline &l = p.lines[side];
        int turns = 0;
        double last = NAN;
        for (size_t k = 0; k < c.in.boundary.size() && c.in.boundary[k].x <= 64; k++) {
            if (c.in.boundary[k].x < 1 || std::isnan(l.y[k])) continue;
            if (!std::isnan(last) && (side == 0 ? l.y[k] > last + 1e-12 : l.y[k] < last - 1e-12)) turns++;
            last = l.y[k];
        }
        EXPECT_EQ(turns, 0) << (side == 0 ? "upper" : "lower");
    }
#endif
}

// quorvel-table's plot colours each item by its own row: with -sig by its
// change, up red, down blue, none grey; without, by q-value <= 0.05 (d and
// f at 0.0395 and 0.0214, not e at 0.0618) in the direction of its smaller
// tail. The frame is the tool's: the same legend.
TEST_F(Plot, TableColoursEachItemByItsRow) {
#ifdef QUORVEL_HAVE_CAIRO
    const std::string input = "a\t100\t400\nb\t400\t100\nc\t300\t310\nd\t100\t135\n"
                              "e\t1000\t1090\nf\t50\t80\n";
    items c({100, 400, 300, 100, 1000, 50}, {400, 100, 310, 135, 1090, 80});
    c.in.with_calls = true;
    for (bool sig : {true, false}) {
        const std::string path = dir_ + (sig ? "/calls.png" : "/q.png");
        std::vector<std::string> args = {"-diff", "1000000", "1000000", "-plot", path};
        if (sig) args.insert(args.end(), {"-sig", "0.05"});
        const process_result r = run_process(QUORVEL_TABLE_BINARY, args, 60, input);
        ASSERT_EQ(r.status, 0) << r.err;
        const png image(path);
        c.in.call_rule = sig ? "beyond the boundaries at 0.05" : "q-value <= 0.05";
        c.in.boundary_level = "0.05";
        c.in.boundary.assign(sig ? 1 : 0, boundary_point{0, -1, -1});
        const plot_frame f = frame_of(c.in);
        std::istringstream rows(r.out);
        std::string line;
        std::getline(rows, line);  // the header
        std::vector<std::string> kinds;
        for (size_t i = 0; std::getline(rows, line); i++) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
            const bool up = std::stod(fields[4]) < std::stod(fields[3]);
            const plot_kind want = !sig ? (std::stod(fields[6]) > 0.05 ? KIND_NONE : up ? KIND_UP : KIND_DOWN)
                                   : fields[9] == "up"   ? KIND_UP
                                   : fields[9] == "down" ? KIND_DOWN
                                                         : KIND_NONE;
            kinds.push_back(sig ? fields[9] : fields[6]);
            double a, m;
            item_am(c.x[i], c.y[i], c.in.n1, c.in.n2, &a, &m);
            EXPECT_EQ(image.at(f.px(a), f.py(m)), kind_colour(want)) << line;
        }
        if (sig) {
            EXPECT_EQ(kinds[0] + " " + kinds[1], "up down");
        } else {
            EXPECT_EQ(kinds[3] + " " + kinds[5] + " " + kinds[4], "0.0395246 0.0213881 0.0618422");
        }
    }
    EXPECT_EQ(kind_colour(KIND_UP), 0xd62728u);    // red
    EXPECT_EQ(kind_colour(KIND_DOWN), 0x1f77b4u);  // blue
#endif
}

// In density mode an isolated item keeps its kind's colour: 6000 items of
// kind up at one place make a cloud, and one more far from it is drawn as
// an opaque point (it used to be a bin at a fifth of the opacity, a
// grey-pink pixel).
TEST_F(Plot, IsolatedItemsOfACloudKeepTheirColour) {
#ifdef QUORVEL_HAVE_CAIRO
    std::vector<int32_t> x(6000, 100), y(6000, 400);
    x.push_back(20000);
    y.push_back(80000);
    items c(x, y);
    c.kinds.assign(x.size(), KIND_UP);
    c.in.kind = c.kinds.data();
    c.in.with_calls = true;
    const std::string path = dir_ + "/isolated.png";
    std::string error;
    ASSERT_TRUE(draw_ma_plot(c.in, path.c_str(), PLOT_PNG, &error)) << error;
    const png image(path);
    const plot_frame f = frame_of(c.in);
    double a, m;
    item_am(20000, 80000, c.in.n1, c.in.n2, &a, &m);
    EXPECT_EQ(image.at(f.px(a), f.py(m)), 0xd62728u);
    // and the cloud is there, darker where it is dense
    item_am(100, 400, c.in.n1, c.in.n2, &a, &m);
    const uint32_t cloud = image.at(f.px(a), f.py(m));
    EXPECT_NE(cloud, 0xffffffu);
    EXPECT_LT(cloud >> 16, 0xd6u);
#endif
}

// Labels: each beside its item, inside the plotting area, none over
// another; where 30 items crowd one place, some find no room and are left out.
TEST_F(Plot, LabelsDoNotOverlap) {
#ifdef QUORVEL_HAVE_CAIRO
    plot_picture p;
    p.frame = frame_for(plot_style{}, PLOT_PNG, 0, 10, -5, 5, {});
    for (int i = 0; i < 30; i++) {
        p.items.px.push_back(static_cast<float>(p.frame.px(5 + (i % 3) * 0.05)));
        p.items.py.push_back(static_cast<float>(p.frame.py((i / 3) * 0.05)));
        p.labels.push_back(plot_label{static_cast<size_t>(i), "ENSG0000010" + std::to_string(i)});
    }
    const std::vector<label_box> boxes = place_labels(p);
    size_t placed = 0;
    for (size_t a = 0; a < boxes.size(); a++) {
        if (!boxes[a].placed) continue;
        placed++;
        EXPECT_GE(boxes[a].x0, p.frame.left);
        EXPECT_LE(boxes[a].x1, p.frame.right);
        for (size_t b = 0; b < a; b++) {
            if (!boxes[b].placed) continue;
            EXPECT_FALSE(boxes[a].x0 < boxes[b].x1 && boxes[b].x0 < boxes[a].x1 &&
                         boxes[a].y0 < boxes[b].y1 && boxes[b].y0 < boxes[a].y1)
                << a << " over " << b;
        }
    }
    EXPECT_GT(placed, 5u);
    EXPECT_LT(placed, 30u);
#endif
}

// A label keeps off the other items too: with a row of points on the
// right of the labelled item and another on its left, its label goes above
// or below, over no marker; in a cloud with no clear place it still goes
// where it covers the fewest.
TEST_F(Plot, LabelsKeepOffOtherItems) {
#ifdef QUORVEL_HAVE_CAIRO
    plot_picture p;
    p.frame = frame_for(plot_style{}, PLOT_PNG, 0, 10, -5, 5, {});
    const double cx = p.frame.px(5), cy = p.frame.py(0);
    p.items.px.push_back(static_cast<float>(cx));
    p.items.py.push_back(static_cast<float>(cy));
    for (double d = 2.5; d < 120; d += 2.5)
        for (double side : {-1.0, 1.0}) {
            p.items.px.push_back(static_cast<float>(cx + side * d));
            p.items.py.push_back(static_cast<float>(cy));
        }
    p.labels.push_back(plot_label{0, "ENSG00000100007"});
    const std::vector<label_box> boxes = place_labels(p);
    ASSERT_TRUE(boxes[0].placed);
    const label_box &b = boxes[0];
    for (size_t i = 0; i < p.items.size(); i++)
        EXPECT_FALSE(p.items.px[i] > b.x0 - 2.2 && p.items.px[i] < b.x1 + 2.2 && p.items.py[i] > b.y0 - 2.2 &&
                     p.items.py[i] < b.y1 + 2.2)
            << "item " << i << " at " << p.items.px[i] << " under the label " << b.x0 << ".." << b.x1;
    // a dense square cloud around the item, open only far below it
    plot_picture q;
    q.frame = p.frame;
    for (double dx = -80; dx <= 80; dx += 2)
        for (double dy = -30; dy <= 20; dy += 2) {
            q.items.px.push_back(static_cast<float>(cx + dx));
            q.items.py.push_back(static_cast<float>(cy + dy));
        }
    q.labels.push_back(plot_label{static_cast<size_t>(40 * 26 + 15), "ENSG00000100007"});  // at (cx, cy)
    ASSERT_EQ(q.items.px[q.labels[0].item], static_cast<float>(cx));
    ASSERT_EQ(q.items.py[q.labels[0].item], static_cast<float>(cy));
    const label_box c = place_labels(q)[0];
    ASSERT_TRUE(c.placed);
    EXPECT_GT(c.y0, cy + 20);  // below the cloud
#endif
}

// -plot-size W,H: a PNG of W x H inches at 300 dots an inch, a PDF page of
// W x H inches (72 points each).
TEST_F(Plot, SizeInInches) {
#ifdef QUORVEL_HAVE_CAIRO
    const std::string input = "a\t10\t2\nb\t5\t12\n";
    const process_result r = run_process(
        QUORVEL_TABLE_BINARY,
        {"-plot-size", "3.5,2.5", "-plot", dir_ + "/p.png", "-volcano", dir_ + "/v.pdf"}, 60, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const png image(dir_ + "/p.png");
    EXPECT_EQ(image.width(), 1050);
    EXPECT_EQ(image.height(), 750);
    EXPECT_NE(slurp(dir_ + "/v.pdf").find("/MediaBox [ 0 0 252 180 ]"), std::string::npos);
    const process_result d = run_process(QUORVEL_TABLE_BINARY, {"-plot", dir_ + "/d.png"}, 60, input);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(png(dir_ + "/d.png").width(), 2100);  // 7 in
    EXPECT_EQ(png(dir_ + "/d.png").height(), 1350); // 4.5 in
#endif
}

// An SVG stays XML whatever the input file's name: & and < in the name
// reach the <title> escaped, for the MA plot and the volcano plot.
TEST_F(Plot, SvgOfAnyFileNameIsXml) {
#ifdef QUORVEL_HAVE_CAIRO
    const std::string name = dir_ + "/a&b<c>.tsv";
    { std::ofstream(name) << "a\t10\t2\nb\t5\t12\n"; }
    const process_result r = run_process(
        QUORVEL_TABLE_BINARY, {"-plot", dir_ + "/ma.svg", "-volcano", dir_ + "/v.svg",
                               "-plot-title", "x & y < z", "-plot-label", "2", name});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *svg : {"/ma.svg", "/v.svg"}) {
        const process_result parsed = run_process(
            "/usr/bin/python3",
            {"-c", "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                   "print(r.find('{http://www.w3.org/2000/svg}title').text)",
             dir_ + svg});
        EXPECT_EQ(parsed.status, 0) << parsed.err;
        EXPECT_EQ(parsed.out.rfind("x & y < z library sizes library 1: n1 = 15, library 2: n2 = 14", 0), 0u)
            << parsed.out;
    }
    const process_result untitled =
        run_process(QUORVEL_TABLE_BINARY, {"-plot", dir_ + "/u.svg", name});
    ASSERT_EQ(untitled.status, 0) << untitled.err;
    const process_result parsed = run_process(
        "/usr/bin/python3",
        {"-c", "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
               "print(r.find('{http://www.w3.org/2000/svg}title').text)",
         dir_ + "/u.svg"});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_EQ(parsed.out.rfind("MA plot of " + name + " ", 0), 0u) << parsed.out;
#endif
}

// quorvel-table draws its boundary curves through every count up to 64 and
// then about 60 counts a doubling: with a largest count of 2000 (five
// doublings past 64) some 300 to 400 vertices a curve, not a polygon of a
// few dozen. Counted in the SVG, in the longest path of each curve's colour
// (the legend's sample is a path of one segment).
TEST_F(Plot, TableCurvesThroughEveryCountThenSixtyADoubling) {
#ifdef QUORVEL_HAVE_CAIRO
    const std::string path = dir_ + "/curves.svg";
    const process_result r =
        run_process(QUORVEL_TABLE_BINARY, {"-diff", "1000000", "1000000", "-sig", "0.05", "-plot", path},
                    60, "a\t100\t400\nb\t400\t100\nc\t2000\t2100\nd\t10\t30\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = slurp(path);
    int vertices[2] = {0, 0};  // upper, lower
    for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
        const std::string element = svg.substr(at, svg.find('>', at) - at);
        const size_t rgb = element.find("stroke:rgb(");
        double c[3];
        if (rgb == std::string::npos ||
            std::sscanf(element.c_str() + rgb, "stroke:rgb(%lf%%,%lf%%,%lf%%)", &c[0], &c[1], &c[2]) != 3)
            continue;
        const uint32_t colour = static_cast<uint32_t>(std::lround(c[0] * 2.55)) << 16 |
                                static_cast<uint32_t>(std::lround(c[1] * 2.55)) << 8 |
                                static_cast<uint32_t>(std::lround(c[2] * 2.55));
        int n = 0;
        for (size_t l = element.find(" L "); l != std::string::npos; l = element.find(" L ", l + 1)) n++;
        if (colour == UPPER_CURVE_COLOUR) vertices[0] = std::max(vertices[0], n);
        if (colour == LOWER_CURVE_COLOUR) vertices[1] = std::max(vertices[1], n);
    }
    for (int v : vertices) {
        EXPECT_GE(v, 300);
        EXPECT_LE(v, 400);
    }
#endif
}

// The volcano: each item at (log2 fold change, -log10 p) in its kind's
// colour; called items above the dashed line of the significance (found in
// the pixels), up on the right of 0 and down on its left, the others below
// the line. Fold changes and p-values from the table tool's own rows.
TEST_F(Plot, VolcanoPointsOnTheRightSideOfItsThresholds) {
#ifdef QUORVEL_HAVE_CAIRO
    const std::string input = "a\t100\t400\nb\t400\t100\nc\t300\t310\nd\t100\t135\n"
                              "e\t1000\t1090\nf\t50\t80\ng\t30\t5\nh\t8\t30\ni\t500\t450\n";
    const std::string path = dir_ + "/v.png";
    const process_result r = run_process(
        QUORVEL_TABLE_BINARY, {"-diff", "1000000", "1000000", "-sig", "0.01", "-volcano", path}, 60, input);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> fc, lp;
    std::vector<uint8_t> kinds;
    for (const std::vector<std::string> &f : table_rows(r.out)) {
        fc.push_back(std::log2(std::stod(f[2]) / std::stod(f[1])));
        lp.push_back(std::log10(std::stod(f[5])));
        kinds.push_back(f[9] == "up" ? KIND_UP : f[9] == "down" ? KIND_DOWN : KIND_NONE);
    }
    volcano_input in;
    in.log2_fold_change = fc.data();
    in.log10_p = lp.data();
    in.n = fc.size();
    in.kind = kinds.data();
    in.call_rule = "beyond the boundaries at 0.01";
    in.threshold_p = 0.01;
    const plot_frame f = volcano_frame(in);
    const png image(path);
    // the dashed line's row: the most common row of its grey in the area
    std::vector<int> hits(static_cast<size_t>(f.bottom) + 1, 0);
    for (double col = f.left + 1; col < f.right - 1; col += 0.5)
        for (double row = f.top + 1; row < f.bottom - 1; row += 0.25)
            if (image.at(col, row) == 0x555555u) hits[static_cast<size_t>(row)]++;
    const double line_row = static_cast<double>(std::max_element(hits.begin(), hits.end()) - hits.begin());
    EXPECT_NEAR(line_row, f.py(2), 1.5);  // -log10 0.01
    const double zero_col = f.px(0);
    int called = 0;
    for (size_t i = 0; i < in.n; i++) {
        const double px = f.px(fc[i]), py = f.py(-lp[i]);
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(image.at(px, py), kind_colour(static_cast<plot_kind>(kinds[i])));
        if (kinds[i] == KIND_NONE) {
            EXPECT_GT(py, line_row);
        } else {
            called++;
            EXPECT_LT(py, line_row);
            EXPECT_TRUE(kinds[i] == KIND_UP ? px > zero_col : px < zero_col);
        }
    }
    EXPECT_GE(called, 4);
#endif
}

// An item whose two-sided p-value underflows to 0 stays on the volcano:
// it is placed by log10_p (here -60162.6), at the top edge, in its call's
// colour; the others keep their places below it.
TEST_F(Plot, VolcanoKeepsItemsOfPValueZero) {
#ifdef QUORVEL_HAVE_CAIRO
    const std::string input = "a\t100\t400\nb\t400\t100\nc\t300\t310\nz\t200000\t10\n";
    const std::string path = dir_ + "/v0.png";
    const process_result r = run_process(
        QUORVEL_TABLE_BINARY, {"-diff", "1000000", "1000000", "-fdr", "0.05", "-volcano", path}, 60, input);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> fc, lp;
    std::vector<uint8_t> kinds;
    for (const std::vector<std::string> &f : table_rows(r.out)) {
        fc.push_back(std::stod(f[8]));
        lp.push_back(std::stod(f[10]));
        kinds.push_back(f[7] == "up" ? KIND_UP : f[7] == "down" ? KIND_DOWN : KIND_NONE);
        if (f[0] == "z") {
            EXPECT_EQ(f[5], "0");
            EXPECT_EQ(f[7], "down");
        }
    }
    ASSERT_EQ(lp.size(), 4u);
    EXPECT_LT(lp[3], -60000);
    volcano_input in;
    in.log2_fold_change = fc.data();
    in.log10_p = lp.data();
    in.n = fc.size();
    in.kind = kinds.data();
    in.call_rule = "q-value <= 0.05";
    in.threshold_p = 2.21284e-43;  // the largest p-value called (a's)
    // z lies far above the others: the axis stops at twice the bulk's top
    // (b's 42.98, the largest of the rest), and z is a triangle at the top edge.
    const plot_frame f = volcano_frame(in);
    EXPECT_NEAR(f.y_max, 2 * 42.98468012, 1e-6);
    const png image(path);
    for (size_t i = 0; i < in.n; i++) {
        SCOPED_TRACE("item " + std::to_string(i));
        const double py = i == 3 ? f.top + 1 : f.py(-lp[i]);
        EXPECT_EQ(image.at(f.px(fc[i]), py), kind_colour(static_cast<plot_kind>(kinds[i])));
    }
#endif
}

// featureCounts heads its count columns with the BAM paths it read: the
// plots name each library by its file name (without the ending both
// share), and give normalised sizes as whole numbers. Seen in the SVG's
// title, which holds the title and the subtitle as drawn.
TEST_F(Plot, LibrariesNamedByTheirFilesAndSizesWhole) {
#ifdef QUORVEL_HAVE_CAIRO
    const std::string name = dir_ + "/counts.txt";
    {
        std::ofstream f(name);
        f << "# Program:featureCounts v2.0.3\n"
             "Geneid\tChr\tStart\tEnd\tStrand\tLength\t/data/aligned/ctrl_1.Aligned.out.bam\t"
             "/data/aligned/treat_1.Aligned.out.bam\n";
        for (int i = 0; i < 40; i++)
            f << "g" << i << "\tchr1\t1\t500\t+\t500\t" << 1000000 + 37 * i << "\t" << 900000 + 41 * i * i << "\n";
    }
    const process_result r = run_process(
        QUORVEL_TABLE_BINARY, {"-columns", "7,8", "-norm", "tmm", "-volcano", dir_ + "/v.svg", name});
    ASSERT_EQ(r.status, 0) << r.err;
    const process_result parsed = run_process(
        "/usr/bin/python3",
        {"-c", "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
               "print(r.find('{http://www.w3.org/2000/svg}title').text)",
         dir_ + "/v.svg"});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_NE(parsed.out.find("library sizes ctrl_1: n1 = 40028860, treat_1: n2 = 36842140 (column totals), "
                              "effective "),
              std::string::npos)
        << parsed.out;
    const size_t at = parsed.out.find("effective "), end = parsed.out.find(" (-norm tmm)");
    ASSERT_LT(at, end) << parsed.out;
    const std::string sizes = parsed.out.substr(at + 10, end - at - 10);
    EXPECT_EQ(sizes.find_first_not_of("0123456789 and"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find(" and "), std::string::npos) << sizes;
#endif
}

// Long titles, subtitles, axis titles and legend lines stay on the image:
// its outermost 2 pt on the left and right are blank, for the MA plot and
// the volcano alike.
TEST_F(Plot, LongTextsStayOnTheImage) {
#ifdef QUORVEL_HAVE_CAIRO
    constructed c;
    const std::string path = "/data/project/aligned/sample_treat_rep1.Aligned.sortedByCoord.out.bam";
    c.in.style.title = "MA plot of " + path + " against " + path + " and once more " + path;
    c.in.style.subtitle = "library sizes " + path + ": n1 = 1000000, " + path + ": n2 = 1000000 " + path;
    c.in.names[0] = path;
    c.in.names[1] = path + path;
    const std::string ma = dir_ + "/ma.png", v = dir_ + "/v.png";
    std::string error;
    ASSERT_TRUE(draw_ma_plot(c.in, ma.c_str(), PLOT_PNG, &error)) << error;
    std::vector<double> fc{-1, 0.5, 2}, lp{-3, -1, -8};
    std::vector<uint8_t> kinds{KIND_DOWN, KIND_NONE, KIND_UP};
    volcano_input in;
    in.log2_fold_change = fc.data();
    in.log10_p = lp.data();
    in.n = 3;
    in.kind = kinds.data();
    in.style = c.in.style;
    in.names[0] = c.in.names[0];
    in.names[1] = c.in.names[1];
    in.threshold_p = 0.01;
    ASSERT_TRUE(draw_volcano_plot(in, v.c_str(), PLOT_PNG, &error)) << error;
    for (const std::string &file : {ma, v}) {
        const png image(file);
        const double w = image.width() / image.scale, h = image.height() / image.scale;
        int ink = 0;
        for (double row = 0; row < h - 0.5; row += 0.25)
            for (double col : {0.1, 1.0, 1.9, w - 1.9, w - 1.0, w - 0.1})
                ink += image.at(col, row) != 0xffffffu;
        EXPECT_EQ(ink, 0) << file;
    }
#endif
}

// A volcano of 200 items with -log10 p from 0 to 10 and one at 6,896: the
// axis stops short of it, so that the bulk fills the plot and the dashed
// line at p = 0.01 stands clear of the bottom; the far item is a triangle at
// the top edge, and the note says so. Without it, no note of triangles.
TEST_F(Plot, VolcanoCapsItsAxisAboveTheBulk) {
#ifdef QUORVEL_HAVE_CAIRO
    std::vector<double> fc, lp;
    std::vector<uint8_t> kinds;
    for (int i = 0; i < 200; i++) {
        fc.push_back((i % 9) * 0.5 - 2);
        lp.push_back(-i * 0.05);
        kinds.push_back(i * 0.05 > 2 ? (fc.back() > 0 ? KIND_UP : KIND_DOWN) : KIND_NONE);
    }
    fc.push_back(-6);
    lp.push_back(-6896);
    kinds.push_back(KIND_DOWN);
    volcano_input in;
    in.log2_fold_change = fc.data();
    in.log10_p = lp.data();
    in.n = fc.size();
    in.kind = kinds.data();
    in.threshold_p = 0.01;
    const plot_picture p = volcano_picture(in);
    const plot_frame &f = p.frame;
    EXPECT_LT(f.y_max, 100);
    EXPECT_GE(f.y_max, 9.95);
    EXPECT_LT(f.py(2), f.bottom - 0.1 * (f.bottom - f.top));  // the line well above the bottom
    EXPECT_EQ(p.items.marker[200], MARK_TRIANGLE_UP);
    EXPECT_EQ(p.items.py[200], static_cast<float>(f.top));
    for (size_t i = 0; i < 200; i++) ASSERT_EQ(p.items.marker[i], MARK_CIRCLE) << i;
    EXPECT_NE(p.axes.note.find("1 item with -log10 p beyond"), std::string::npos) << p.axes.note;
    const std::string path = dir_ + "/v.png";
    std::string error;
    ASSERT_TRUE(draw_volcano_plot(in, path.c_str(), PLOT_PNG, &error)) << error;
    const png image(path);
    EXPECT_EQ(image.at(f.px(-6), f.top + 1), kind_colour(KIND_DOWN));
    int dashes = 0;
    for (double col = f.left + 1; col < f.right - 1; col += 0.5)
        for (double row = f.py(2) - 1; row <= f.py(2) + 1; row += 0.25) dashes += image.at(col, row) == 0x555555u;
    EXPECT_GT(dashes, 100);
    // every item on the scale: no note
    in.n = 200;
    EXPECT_EQ(volcano_picture(in).axes.note, "");
#endif
}

// The volcano's y title stays clear of its tick labels however wide they
// are (3e+07 at -log10 p of 3e7): between the image's left edge and the
// axis, columns of the PNG 2 pt wide are blank along the whole height of
// the plot, with ink (the title) on their left and ink (the ticks) on their
// right.
TEST_F(Plot, VolcanoYTitleClearOfItsTicks) {
#ifdef QUORVEL_HAVE_CAIRO
    std::vector<double> fc{-3, 1, 4}, lp{-1e7, -2e7, -3e7};
    std::vector<uint8_t> kinds{KIND_DOWN, KIND_UP, KIND_UP};
    volcano_input in;
    in.log2_fold_change = fc.data();
    in.log10_p = lp.data();
    in.n = 3;
    in.kind = kinds.data();
    const std::string path = dir_ + "/v.png";
    std::string error;
    ASSERT_TRUE(draw_volcano_plot(in, path.c_str(), PLOT_PNG, &error)) << error;
    const plot_frame f = volcano_frame(in);
    EXPECT_GT(f.y_max, 3e7);
    const png image(path);
    std::vector<bool> inked;
    for (double col = 0; col < f.left - 4; col += 0.25) {
        bool ink = false;
        for (double row = f.top - 5; row < f.bottom + 5 && !ink; row += 0.25) ink = image.at(col, row) != 0xffffffu;
        inked.push_back(ink);
    }
    // a blank run of 2 pt at least (the gaps between a label's glyphs are narrower)
    size_t run = 0, widest = 0;
    bool seen = false;
    for (bool ink : inked) {
        if (ink && seen) widest = std::max(widest, run);
        seen = seen || ink;
        run = ink ? 0 : run + 1;
    }
    const bool gap = widest >= 8;
    EXPECT_TRUE(gap);
#endif
}

// A plot is as readable as any new file under the umask (mkstemp alone
// would leave it private). Checked in the mode bits: root reads any file.
TEST_F(Plot, FileModeFollowsTheUmask) {
    for (const char *mask : {"022", "027"}) {
        const std::string path = dir_ + "/plot" + mask + ".pdf", volcano = dir_ + "/v" + mask + ".svg";
        const process_result r = run_process(
            "/bin/sh", {"-c", std::string("umask ") + mask + "; exec " + QUORVEL_TABLE_BINARY +
                                  " -sig 0.05 -plot " + path + " -volcano " + volcano},
            60, "a\t10\t2\nb\t5\t12\n");
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &file : {path, volcano}) {
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, std::string(mask) == "022" ? 0644u : 0640u) << file;
        }
    }
}

}  // namespace
