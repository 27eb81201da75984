// layout-gen: writes large ".layout" files for the benchmarks and the samples.
//   layout-gen grid N [seed]   a jittered grid, each vertex joined to its 8 grid neighbours
//   layout-gen knn N [seed]    random points, each joined to its nearest neighbours
//   layout-gen random N [seed] random points, each joined to a few random others: the long
//                              lines, which cross the whole drawing
// Every edge is listed at both of its ends; the output depends only on the arguments.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// splitmix64: fixed output on every platform, unlike the standard distributions.
class Random final {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; } // [0, 1)

private:
    uint64_t m_state;
};

class Writer final {
public:
    ~Writer() { Flush(); }
    void Text(const char* s) {
        const std::size_t n = std::strlen(s);
        Reserve(n);
        std::memcpy(m_buffer + m_used, s, n);
        m_used += n;
    }
    void Char(char c) {
        Reserve(1);
        m_buffer[m_used++] = c;
    }
    void Int(int64_t v) {
        Reserve(24);
        m_used = static_cast<std::size_t>(
            std::to_chars(m_buffer + m_used, m_buffer + sizeof m_buffer, v).ptr - m_buffer);
    }
    void Fixed(double v, int decimals) {
        Reserve(64);
        m_used =
            static_cast<std::size_t>(std::to_chars(m_buffer + m_used, m_buffer + sizeof m_buffer, v,
                                                   std::chars_format::fixed, decimals)
                                         .ptr -
                                     m_buffer);
    }
    bool Flush() {
        const bool ok = std::fwrite(m_buffer, 1, m_used, stdout) == m_used;
        m_used = 0;
        return ok && std::fflush(stdout) == 0;
    }

private:
    void Reserve(std::size_t n) {
        if (m_used + n > sizeof m_buffer)
            Flush();
    }
    char m_buffer[1 << 16];
    std::size_t m_used = 0;
};

struct Graph {
    std::vector<double> x, y;
    std::vector<std::vector<int32_t>> adj; // 0-based, each edge at both ends
};

void AddEdge(Graph& g, int32_t a, int32_t b) {
    g.adj[static_cast<std::size_t>(a)].push_back(b);
    g.adj[static_cast<std::size_t>(b)].push_back(a);
}

// Adds every (smaller, larger) pair once, in sorted order.
void AddEachEdgeOnce(Graph& g, std::vector<std::pair<int32_t, int32_t>>& edges) {
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (const auto& [a, b] : edges)
        AddEdge(g, a, b);
}

Graph MakeGrid(int32_t n, Random& random) {
    Graph g;
    const auto side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    g.x.resize(static_cast<std::size_t>(n));
    g.y.resize(static_cast<std::size_t>(n));
    g.adj.resize(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        g.x[static_cast<std::size_t>(i)] = (i % side) + 0.6 * (random.Unit() - 0.5);
        g.y[static_cast<std::size_t>(i)] = (i / side) + 0.6 * (random.Unit() - 0.5);
    }
    // Right, down-left, down, down-right: each grid edge once, then at both ends.
    const int offsets[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t col = i % side;
        const int32_t row = i / side;
        for (const auto& o : offsets) {
            const int32_t c = col + o[0];
            const int32_t r = row + o[1];
            const int64_t j = int64_t{r} * side + c;
            if (c >= 0 && c < side && j < n)
                AddEdge(g, i, static_cast<int32_t>(j));
        }
    }
    return g;
}

// Each point's k nearest points, found through a bucket grid; the union of these pairs is
// the edge set, so a vertex has k or more neighbours.
Graph MakeKnn(int32_t n, int k, Random& random) {
    Graph g;
    const std::size_t count = static_cast<std::size_t>(n);
    g.x.resize(count);
    g.y.resize(count);
    g.adj.resize(count);
    const double extent = 1000.0;
    for (std::size_t i = 0; i < count; ++i) {
        g.x[i] = extent * random.Unit();
        g.y[i] = extent * random.Unit();
    }
    const auto cells = std::max<int32_t>(1, static_cast<int32_t>(std::sqrt(n / 2.0)));
    const double cellSize = extent / cells;
    auto cellOf = [&](double v) { return std::min(cells - 1, static_cast<int32_t>(v / cellSize)); };
    std::vector<int32_t> start(static_cast<std::size_t>(cells) * cells + 1, 0);
    std::vector<int32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        ++start[static_cast<std::size_t>(cellOf(g.y[i])) * cells + cellOf(g.x[i]) + 1];
    for (std::size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    {
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t c = static_cast<std::size_t>(cellOf(g.y[i])) * cells + cellOf(g.x[i]);
            order[static_cast<std::size_t>(fill[c]++)] = static_cast<int32_t>(i);
        }
    }
    // Coordinates in bucket order, so that a search reads neighbouring memory.
    std::vector<double> sx(count), sy(count);
    for (std::size_t s = 0; s < count; ++s) {
        sx[s] = g.x[static_cast<std::size_t>(order[s])];
        sy[s] = g.y[static_cast<std::size_t>(order[s])];
    }
    std::vector<std::pair<double, int32_t>> best;
    std::vector<std::pair<int32_t, int32_t>> edges;
    edges.reserve(count * static_cast<std::size_t>(k));
    for (const int32_t vertex : order) { // in bucket order too
        const auto i = static_cast<std::size_t>(vertex);
        const int32_t cx = cellOf(g.x[i]);
        const int32_t cy = cellOf(g.y[i]);
        best.clear();
        for (int32_t ring = 0;; ++ring) {
            for (int32_t yy = cy - ring; yy <= cy + ring; ++yy) {
                for (int32_t xx = cx - ring; xx <= cx + ring; ++xx) {
                    if (std::max(std::abs(yy - cy), std::abs(xx - cx)) != ring)
                        continue;
                    if (xx < 0 || yy < 0 || xx >= cells || yy >= cells)
                        continue;
                    const std::size_t c = static_cast<std::size_t>(yy) * cells + xx;
                    for (int32_t s = start[c]; s < start[c + 1]; ++s) {
                        const auto j = static_cast<std::size_t>(s);
                        if (order[j] == static_cast<int32_t>(i))
                            continue;
                        const double dx = sx[j] - g.x[i];
                        const double dy = sy[j] - g.y[i];
                        best.emplace_back(dx * dx + dy * dy, order[j]);
                    }
                }
            }
            // Done once k are known and no unvisited cell can hold a nearer point.
            if (static_cast<int>(best.size()) >= k) {
                std::nth_element(best.begin(), best.begin() + (k - 1), best.end());
                const double reach = ring * cellSize;
                if (best[static_cast<std::size_t>(k - 1)].first <= reach * reach)
                    break;
            }
            if (ring > cells)
                break;
        }
        std::sort(best.begin(), best.end());
        const std::size_t take = std::min<std::size_t>(best.size(), static_cast<std::size_t>(k));
        for (std::size_t t = 0; t < take; ++t) {
            const int32_t a = static_cast<int32_t>(i);
            const int32_t b = best[t].second;
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    AddEachEdgeOnce(g, edges);
    return g;
}

// Each vertex picks `picks` partners uniformly among the others; repeated pairs are kept
// once, so a vertex has about 2 * picks neighbours.
Graph MakeRandom(int32_t n, int picks, Random& random) {
    Graph g;
    const std::size_t count = static_cast<std::size_t>(n);
    g.x.resize(count);
    g.y.resize(count);
    g.adj.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        g.x[i] = 1000.0 * random.Unit();
        g.y[i] = 1000.0 * random.Unit();
    }
    if (n < 2)
        return g;
    std::vector<std::pair<int32_t, int32_t>> edges;
    edges.reserve(count * static_cast<std::size_t>(picks));
    for (int32_t a = 0; a < n; ++a) {
        for (int p = 0; p < picks; ++p) {
            auto b = static_cast<int32_t>(random.Next() % static_cast<uint64_t>(n - 1));
            b += b >= a; // never the vertex itself
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    AddEachEdgeOnce(g, edges);
    return g;
}

void Write(const Graph& g, const char* kind, int decimals) {
    Writer out;
    int64_t listed = 0;
    for (const auto& list : g.adj)
        listed += static_cast<int64_t>(list.size());
    out.Text("% ");
    out.Text(kind);
    out.Text(" generated by layout-gen\n");
    out.Int(static_cast<int64_t>(g.x.size()));
    out.Char(' ');
    out.Int(listed / 2);
    out.Char('\n');
    for (std::size_t i = 0; i < g.x.size(); ++i) {
        out.Fixed(g.x[i], decimals);
        out.Char(' ');
        out.Fixed(g.y[i], decimals);
        for (const int32_t j : g.adj[i]) {
            out.Char(' ');
            out.Int(int64_t{j} + 1);
        }
        out.Char('\n');
    }
}

int Usage() {
    std::fputs("usage: layout-gen grid|knn|random N [seed] > FILE.layout\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4)
        return Usage();
    const std::string kind = argv[1];
    char* end = nullptr;
    const long long n = std::strtoll(argv[2], &end, 10);
    if (*end != '\0' || n < 1 || n > 50'000'000)
        return Usage();
    uint64_t seed = 1;
    if (argc == 4) {
        seed = std::strtoull(argv[3], &end, 10);
        if (*end != '\0')
            return Usage();
    }
    Random random(seed);
    if (kind == "grid")
        Write(MakeGrid(static_cast<int32_t>(n), random), "jittered grid", 3);
    else if (kind == "knn")
        Write(MakeKnn(static_cast<int32_t>(n), 7, random), "nearest-neighbour graph", 4);
    else if (kind == "random")
        Write(MakeRandom(static_cast<int32_t>(n), 2, random), "random graph", 4);
    else
        return Usage();
    if (std::ferror(stdout)) {
        std::perror("layout-gen");
        return 1;
    }
    return 0;
}
