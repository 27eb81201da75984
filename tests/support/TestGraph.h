/*
 * Builds a GraphModel in memory from a list of vertices. The constructor flattens the list into
 * vectors and points the model at them through GraphModelAccess; the destructor takes those
 * pointers out again, so the model is usable only while the fixture lives.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "GraphModelAccess.h"
#include "core/GraphModel.h"

struct Vertex {
    Vertex() = default;
    Vertex(double vx, double vy, std::vector<int32_t> adjacent = {})
        : x(vx), y(vy), neighbours(std::move(adjacent)) {}
    double x = 0.0;
    double y = 0.0;
    std::vector<int32_t> neighbours; // 0-based, as stored
};

// A model whose blocks live in this fixture, so it can hold what no reader produces (NaN,
// any index). The model is emptied before destruction and frees nothing.
class TestGraph {
public:
    explicit TestGraph(const std::vector<Vertex>& vertices) {
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            m_x.push_back(vertices[i].x);
            m_y.push_back(vertices[i].y);
            // An offset, not a pointer: m_slots still grows, and a reallocation would leave
            // earlier pointers dangling.
            m_starts.push_back(m_slots.size());
            // The vertex's own index comes first: vertex 0 with neighbours 1 and 2 gives 0, 1, 2
            // and nSlots 3.
            m_slots.push_back(static_cast<int32_t>(i));
            m_slots.insert(m_slots.end(), vertices[i].neighbours.begin(),
                           vertices[i].neighbours.end());
        }
        m_slots.push_back(0); // keeps data() valid for an empty graph
        m_records.resize(vertices.size() + 1);
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            m_records[i].nSlots = static_cast<int32_t>(vertices[i].neighbours.size() + 1);
            m_records[i].pSlots = m_slots.data() + m_starts[i];
        }
        m_x.push_back(0.0);
        m_y.push_back(0.0);
        m_coords[0] = m_x.data();
        m_coords[1] = m_y.data();
        GraphModelAccess::Vertices(model) = m_records.data();
        GraphModelAccess::Coords(model) = m_coords;
        GraphModelAccess::VertexCount(model) = static_cast<int32_t>(vertices.size());
        // Leaves out the closing 0 and the own indices, then halves, as an edge is listed at both
        // ends: a triangle gives (10 - 1 - 3) / 2 = 3.
        GraphModelAccess::EdgeCount(model) =
            static_cast<int32_t>((m_slots.size() - 1 - vertices.size()) / 2);
    }
    ~TestGraph() {
        GraphModelAccess::Vertices(model) = nullptr;
        GraphModelAccess::Coords(model) = nullptr;
    }
    // A copied model would still point into the first fixture's vectors.
    TestGraph(const TestGraph&) = delete;
    TestGraph& operator=(const TestGraph&) = delete;

    GraphModel model;

private:
    std::vector<double> m_x, m_y;
    std::vector<int32_t> m_slots;
    std::vector<std::size_t> m_starts;
    std::vector<VertexRecord> m_records;
    double* m_coords[2] = {nullptr, nullptr};
};
