#include "front/quorvel_table/plot_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/plot/ma_plot.h"
#include "util/parallel.h"

using quorvel::detail::parallel_each;

namespace {

char plot_temp[4096];

void remove_plot_temp() {
    if (plot_temp[0]) unlink(plot_temp);
}

// The x of the boundary curves: every count up to 64, then about 60 a
// doubling, up to the largest x of the table.
std::vector<int32_t> boundary_grid(const table &t) {
    const int32_t most = t.size() ? *std::max_element(t.x.begin(), t.x.end()) : 0;
    std::vector<int32_t> xs;
    for (double v = 0; v <= most; v = std::max(v + 1, v * 1.012)) xs.push_back(static_cast<int32_t>(v));
    if (xs.empty() || xs.back() != most) xs.push_back(most);
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

}  // namespace

void open_plot_temp(const char *path) {
    if (std::snprintf(plot_temp, sizeof plot_temp, "%s.XXXXXX", path) >= static_cast<int>(sizeof plot_temp))
        die("-plot %s: the name is too long", path);
    const int fd = mkstemp(plot_temp);
    if (fd < 0) {
        const int err = errno;
        plot_temp[0] = '\0';
        die("-plot %s: cannot write: %s", path, std::strerror(err));
    }
    // mkstemp makes the file private; a plot is as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    std::atexit(remove_plot_temp);
}

void draw_plot(const options &o, const table &t, const quorvel::table_result &r,
               const char *sizes_source) {
    plot_input in;
    in.x = t.x.data();
    in.y = t.y.data();
    in.n = t.size();
    in.with_calls = o.sig;
    in.threads = o.threads;
    in.n1 = r.n1;
    in.n2 = r.n2;
    std::vector<uint8_t> kinds(t.size());
    for (size_t i = 0; i < t.size(); i++) {
        if (o.sig)
            kinds[i] = r.calls[i] == quorvel::change::up     ? KIND_UP
                       : r.calls[i] == quorvel::change::down ? KIND_DOWN
                                                             : KIND_NONE;
        else
            kinds[i] = r.q_value[i] <= 0.05 ? KIND_SIGNIFICANT : KIND_NONE;
    }
    in.kind = kinds.data();
    in.title = "MA plot of " + file_list(t);
    char subtitle[400];
    std::snprintf(subtitle, sizeof subtitle, "library sizes n1 = %lld, n2 = %lld (%s); %s%s",
                  static_cast<long long>(r.n1), static_cast<long long>(r.n2), sizes_source,
                  o.sig ? "significance " : "q-value <= 0.05 highlighted (no -sig)",
                  o.sig ? o.sig_word : "");
    in.subtitle = subtitle;
    if (o.sig) {
        const std::vector<int32_t> xs = boundary_grid(t);
        in.boundary.resize(xs.size());
        const quorvel::iterations rule =
            o.classic ? quorvel::iterations::classic : quorvel::iterations::extended;
        parallel_each(xs.size(), o.threads, [&](size_t j) {
            const quorvel::interval_result s =
                quorvel::interval(xs[j], o.significance, r.n1, r.n2, rule);
            const bool ok = quorvel::has_bounds(s.st);
            in.boundary[j] = boundary_point{xs[j], ok ? s.lower : -1, ok ? s.upper : -1};
        });
    }
    std::string error;
    if (!draw_ma_plot(in, plot_temp, o.plot_as, &error))
        die("-plot %s: cannot draw: %s", o.plot, error.c_str());
}

void finish_plot(const char *path) {
    if (std::rename(plot_temp, path) != 0) die("-plot %s: cannot write: %s", path, std::strerror(errno));
    plot_temp[0] = '\0';
}
